#include "host/audio/cushion.h"

#include <algorithm>

Cushion::Cushion(size_t initial, size_t least, size_t most, size_t margin, size_t window)
    : size_(std::clamp(initial, least, most)), least_(least), most_(most), margin_(margin), window_(window)
{}

void Cushion::ran_dry(size_t short_by)
{
    size_ = std::min(most_, size_ + short_by + margin_);
    lowest_slack_ = INT64_MAX;
    seen_ = 0;
}

bool Cushion::note(size_t waiting, size_t frames)
{
    lowest_slack_ = std::min(lowest_slack_, (int64_t)waiting - (int64_t)frames);
    seen_ += frames;
    if (seen_ < window_) return false;
    size_t before = size_;
    int64_t spare = lowest_slack_ - (int64_t)margin_;
    if (spare < 0) size_ = std::min(most_, size_ + (size_t)-spare);
    // An eighth of what was spare (a quarter of a minute to settle): a late
    // delivery now and then is not forgotten at once.
    else size_ = std::max(least_, size_ - std::min(size_, (size_t)spare / 8));
    lowest_slack_ = INT64_MAX;
    seen_ = 0;
    return size_ != before;
}
