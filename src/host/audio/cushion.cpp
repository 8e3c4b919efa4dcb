#include "host/audio/cushion.h"

#include <algorithm>

namespace {

// The margin grows by a quarter of its start at each dry read, up to four
// times its start, and shrinks by a step after this many quiet windows.
constexpr size_t quiet_windows_per_step = 300;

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
    lowest_slack_ = INT64_MAX;
    seen_ = 0;
}

bool Cushion::note(size_t waiting, size_t frames)
{
    lowest_slack_ = std::min(lowest_slack_, (int64_t)waiting - (int64_t)frames);
    seen_ += frames;
    since_growth_ += frames;
    if (seen_ < window_) return false;
    size_t before = size_;
    int64_t spare = lowest_slack_ - (int64_t)margin_;
    if (spare < 0) size_ = std::min(most_, size_ + (size_t)-spare);
    // An eighth of what was spare (a quarter of a minute to settle): a late
    // delivery now and then is not forgotten at once.
    else size_ = std::max(least_, size_ - std::min(size_, (size_t)spare / 8));
    lowest_slack_ = INT64_MAX;
    seen_ = 0;
    if (++windows_since_dry_ >= quiet_windows_per_step && margin_ > least_margin_) {
        margin_ = std::max(least_margin_, margin_ - margin_step_);
        windows_since_dry_ = 0;
    }
    return size_ != before;
}
