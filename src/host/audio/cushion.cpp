#include "host/audio/cushion.h"

#include <algorithm>

namespace {

// The margin grows by a quarter of its start at each dry spell, up to four
// times its start, and shrinks by a step after this many quiet windows.
constexpr size_t quiet_windows_per_step = 1200;

}  // namespace

Cushion::Cushion(size_t initial, size_t least, size_t most, size_t margin, size_t window)
    : size_(std::clamp(initial, least, most)),
      least_(least),
      most_(most),
      margin_(margin),
      window_(window),
      least_margin_(margin),
      most_margin_(4 * margin),
      margin_step_(std::max<size_t>(1, margin / 4))
{}

void Cushion::ran_dry(size_t short_by)
{
    size_ = std::min(most_, size_ + short_by + margin_);
    // One dry spell is often several short reads: the margin grows once a window.
    if (since_growth_ >= window_) {
        margin_ = std::min(most_margin_, margin_ + margin_step_);
        since_growth_ = 0;
    }
    windows_since_dry_ = 0;
}

void Cushion::forget_window()
{
    fill_sum_ = 0;
    seen_ = 0;
    lowest_ = SIZE_MAX;
    largest_read_ = 0;
}

bool Cushion::note(size_t waiting, size_t frames)
{
    fill_sum_ += (double)waiting * (double)frames;
    lowest_ = std::min(lowest_, waiting);
    largest_read_ = std::max(largest_read_, frames);
    seen_ += frames;
    since_growth_ += frames;
    if (seen_ < window_) return false;
    last_mean_ = fill_sum_ / (double)seen_;
    size_t dip = last_mean_ > (double)lowest_ ? (size_t)(last_mean_ - (double)lowest_) : 0;
    size_t read = largest_read_;
    needs_[next_] = dip + read;
    next_ = (next_ + 1) % history_windows;
    windows_++;
    forget_window();
    if (++windows_since_dry_ >= quiet_windows_per_step && margin_ > least_margin_) {
        margin_ = std::max(least_margin_, margin_ - margin_step_);
        windows_since_dry_ = 0;
    }
    // Up at once; down only by more than a read, so that the wobble of the
    // dips as reads and deliveries drift past each other does not move the
    // target the clock holds.
    size_t wanted = std::clamp(*std::max_element(needs_.begin(), needs_.end()) + margin_, least_, most_);
    size_t before = size_;
    if (wanted > size_ || size_ - wanted > std::max(margin_ / 2, read)) size_ = wanted;
    return size_ != before;
}
