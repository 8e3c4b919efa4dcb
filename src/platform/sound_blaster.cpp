/*
 * Turns port accesses into DSP commands and runs the resulting transfer in slices of machine time.
 * Bytes written to the command port collect until a command has its operands; then it changes a
 * setting, queues reply bytes or starts a transfer. A started transfer keeps one event in the
 * queue, and each event moves the samples due by then through DMA and books the next. A finished
 * block raises the interrupt line, and the read that acknowledges it also restarts a halted
 * transfer. Nearly every step reads or changes transfer_, so samples already due must be moved
 * before it is replaced or paused.
 */
#include "platform/sound_blaster.h"

#include <algorithm>

#include "platform/dma_controller.h"
#include "platform/interrupt_controller.h"
#include "platform/clock.h"

namespace {

// As a period this is 256 - 211 = 45 microseconds a sample.
constexpr uint8_t default_time_constant = 0xD3;  // 22222 Hz
constexpr uint16_t default_rate_hz = 22050;
constexpr uint16_t default_block_size = 0x07FF;
constexpr size_t units_per_piece = 4096;  // bounds the scratch buffers

// std::lround clamped to [lo, hi] without the library's call (the card
// converts every sample it records), the same for every float: NaN, and
// what is too large for a long (lround's LONG_MIN here), come out as lo.
long round_clamped(float x, long lo, long hi)
{
    // Written as a negated comparison so that NaN, which compares false with everything, takes
    // this return too.
    if (!(x > (float)lo - 0.5f)) return lo;
    if (x >= (float)hi + 0.5f) return x < 0x1p63f ? hi : lo;
    // The cast cuts toward zero and the tests below round halves away from it: 2.5 gives 3, and
    // -2.5 gives -2 with rest -0.5, so -3. The clamps above keep the cast within range.
    long whole = (long)x;
    float rest = x - (float)whole;  // exact: x and its whole part are near
    if (rest >= 0.5f) return whole + 1;
    if (rest <= -0.5f) return whole - 1;
    return whole;
}

// Full scale is 1.0: unsigned, -1.0 gives 0, silence 128, and 1.0 scales to 128, is clamped to 127
// and gives 255.
uint8_t to_8bit(float v, bool is_signed)
{
    long s = round_clamped(v * 128.0f, -128, 127);
    return is_signed ? (uint8_t)(int8_t)s : (uint8_t)(s + 128);
}

uint16_t to_16bit(float v, bool is_signed)
{
    long s = round_clamped(v * 32768.0f, -32768, 32767);
    return is_signed ? (uint16_t)(int16_t)s : (uint16_t)(s + 32768);
}

}  // namespace

SoundBlaster::SoundBlaster(PortBus& ports, Clock& clock, EventQueue& events, DmaControllers& dma,
                           InterruptControllers& pic, const CardConfig& config, AudioInput* line_in)
    : clock_(clock),
      events_(events),
      dma_(dma),
      pic_(pic),
      config_(config),
      line_in_(line_in),
      ports_(ports.claim(config.base, 0x10, this))
{
    // Runs after every member is set up. No interrupt is pending and the line is low, so this does
    // not touch the interrupt controller.
    reset();
}

// The queued event's callback holds this object's pointer, so it must be cancelled before the card
// goes.
SoundBlaster::~SoundBlaster() { unschedule(); }

uint8_t SoundBlaster::major() const
{
    switch (config_.model) {
    case CardModel::sb2: return 2;
    case CardModel::sbpro: return 3;
    default: return 4;
    }
}

uint8_t SoundBlaster::minor() const
{
    switch (config_.model) {
    case CardModel::sb2: return 1;
    case CardModel::sbpro: return 2;
    default: return 5;
    }
}

// ---- ports ----

uint8_t SoundBlaster::read_port(uint16_t port)
{
    unsigned offset = (port - config_.base) & 0x0F;
    if (!answers_dsp4() && (offset == 0x7 || offset == 0xB || offset == 0xD || offset == 0xF)) offset--;
    // No event delivers the reset answer: the first read of any of the card's ports at or after
    // the due time queues it.
    if (awaiting_aa_ && clock_.now_us() >= aa_due_us_) {
        awaiting_aa_ = false;
        output_.push_back(0xAA);
    }
    bool waiting = output_read_ < output_.size();
    switch (offset) {
    case 0xA:
        // Reading with nothing queued repeats the last byte delivered.
        if (waiting) last_output_ = output_[output_read_++];
        if (output_read_ == output_.size()) {
            output_.clear();
            output_read_ = 0;
        }
        return last_output_;
    case 0xC: return (in_reset_ || awaiting_aa_) ? 0xFF : 0x7F;
    case 0xE: acknowledge(false); return waiting ? 0xFF : 0x7F;
    case 0xF: acknowledge(true); return 0xFF;
    default: return 0xFF;
    }
}

void SoundBlaster::write_port(uint16_t port, uint8_t value)
{
    unsigned offset = (port - config_.base) & 0x0F;
    if (!answers_dsp4() && (offset == 0x7 || offset == 0xB || offset == 0xD || offset == 0xF)) offset--;
    if (offset == 0x6) {
        if (value & 1) {
            // Repeated writes of 1 reset once. A write of 0 counts only after a 1, and command
            // bytes are dropped until the answer has been queued.
            if (!in_reset_) reset();
            in_reset_ = true;
        } else if (in_reset_) {
            in_reset_ = false;
            awaiting_aa_ = true;
            aa_due_us_ = clock_.now_us() + reset_answer_us;
        }
    } else if (offset == 0xC && !in_reset_ && !awaiting_aa_) {
        command(value);
    }
}

// ---- commands ----

void SoundBlaster::reset()
{
    // Pending interrupts are cleared before update_line, so a raised line drops here. The last
    // byte read and the running totals survive a reset.
    unschedule();
    transfer_ = Transfer{};
    pending8_ = pending16_ = false;
    update_line();
    output_.clear();
    output_read_ = 0;
    awaiting_aa_ = false;
    operands_wanted_ = 0;
    operands_.clear();
    speaker_ = config_.model == CardModel::sb16;  // always on there; D1h/D3h only set the flag
    time_constant_ = default_time_constant;
    rate_hz_ = default_rate_hz;
    block_size_ = default_block_size;
}

void SoundBlaster::command(uint8_t value)
{
    // While operands are due, any byte is taken as one, even if it equals a command code.
    if (operands_wanted_ > 0) {
        operands_.push_back(value);
        if (operands_.size() == operands_wanted_) execute();
        return;
    }
    command_ = value;
    operands_.clear();
    bool dsp4 = answers_dsp4();
    // Older cards give the DSP 4 codes no operands, so the bytes that follow them are read as
    // commands of their own.
    if (value == 0x10 || value == 0x40) operands_wanted_ = 1;
    else if (value == 0x14 || value == 0x24 || value == 0x48) operands_wanted_ = 2;
    else if (dsp4 && (value == 0x41 || value == 0x42)) operands_wanted_ = 2;
    else if (dsp4 && value >= 0xB0 && value <= 0xCF) operands_wanted_ = 3;
    else operands_wanted_ = 0;
    if (operands_wanted_ == 0) execute();
}

void SoundBlaster::execute()
{
    operands_wanted_ = 0;
    const std::vector<uint8_t>& op = operands_;
    const bool dsp4 = answers_dsp4();
    uint8_t c = command_;
    switch (c) {
    case 0x14:
    // Lengths arrive low byte first as the count less one: FFh, 07h gives 0x07FF + 1 = 2048 units.
    case 0x24: start(c == 0x24, false, false, false, false, (uint32_t)(op[0] | op[1] << 8) + 1); return;
    case 0x1C:
    case 0x2C: start(c == 0x2C, false, true, false, false, (uint32_t)block_size_ + 1); return;
    case 0x40: time_constant_ = op[0]; return;
    case 0x48: block_size_ = (uint16_t)(op[0] | op[1] << 8); return;
    case 0xD0: pause(false, true); return;
    case 0xD4: pause(false, false); return;
    case 0xD1: speaker_ = true; return;
    case 0xD3: speaker_ = false; return;
    case 0xD8: output_.push_back(speaker_ ? 0xFF : 0x00); return;
    case 0xDA:
        // The current block still runs to its end and raises its interrupt; block_end then stops
        // the transfer.
        if (transfer_.active && !transfer_.sixteen) transfer_.auto_init = false;
        return;
    case 0xE1:
        output_.push_back(major());
        output_.push_back(minor());
        return;
    default: break;
    }
    if (!dsp4) return;
    switch (c) {
    case 0x41:
    // High byte first, unlike the lengths: 56h, 22h gives 22050.
    case 0x42: rate_hz_ = (uint16_t)(op[0] << 8 | op[1]); return;
    case 0xD5: pause(true, true); return;
    case 0xD6: pause(true, false); return;
    case 0xD9:
        if (transfer_.active && transfer_.sixteen) transfer_.auto_init = false;
        return;
    default: break;
    }
    // Codes with bit 0 set have their three operands consumed but start nothing. C6h, for example,
    // is 8-bit output with auto-init.
    if (c >= 0xB0 && c <= 0xCF && !(c & 0x01)) {
        uint8_t mode = op[0];
        start((c & 0x08) != 0, c < 0xC0, (c & 0x04) != 0, (mode & 0x20) != 0, (mode & 0x10) != 0,
              (uint32_t)(op[1] | op[2] << 8) + 1);
    }
}

// ---- transfers ----

void SoundBlaster::start(bool input, bool sixteen, bool auto_init, bool stereo, bool is_signed, uint32_t units)
{
    uint64_t now = clock_.now_us();
    // Settles the old transfer up to now, including a block end that falls due, before its state
    // is overwritten.
    advance(now);
    unschedule();
    Transfer t;
    t.active = true;
    t.input = input;
    t.sixteen = sixteen;
    t.auto_init = auto_init;
    t.stereo = stereo;
    t.is_signed = is_signed;
    t.block_units = units;
    // Relies on command_ still holding the command being executed. The period is copied into the
    // transfer, so later rate commands take effect at the next start.
    bool generic = command_ >= 0xB0;
    if (generic) {  // Bxh/Cxh run at the 41h/42h rate, per channel
        t.period_num = 1000000;
        // A unit is one channel's sample, so stereo doubles the unit rate: 22050 gives 44100 units
        // a second. The minimum of 1 keeps a zero rate from becoming a zero divisor.
        t.period_den = (uint64_t)std::max<uint16_t>(rate_hz_, 1) * (stereo ? 2 : 1);
    } else {  // the time constant gives microseconds per sample
        t.period_num = 256u - time_constant_;
        t.period_den = 1;
    }
    t.anchor_us = now;
    transfer_ = t;
    // The line-in wants frames a second, so the stereo doubling is divided out again.
    if (input) line_in_.start(1e6 * (double)t.period_den / ((double)t.period_num * (stereo ? 2 : 1)));
    schedule(now);
}

void SoundBlaster::pause(bool sixteen, bool on)
{
    if (!transfer_.active || transfer_.sixteen != sixteen) return;
    uint64_t now = clock_.now_us();
    if (on) {
        // Must come before the flag is set, because advance does nothing on a paused transfer.
        advance(now);
        transfer_.paused = true;
        unschedule();
    } else if (transfer_.paused) {
        transfer_.paused = false;
        // Leaves the paused time out of the sample clock; otherwise all of it would fall due at
        // once on continuing.
        reanchor(now);
        schedule(now);
    }
}

void SoundBlaster::acknowledge(bool sixteen)
{
    bool& pending = sixteen ? pending16_ : pending8_;
    if (!pending) return;
    // Cleared before block_end runs below, which would otherwise see it pending and halt again.
    // The line is also updated first, so it can drop before the held-back block raises it.
    pending = false;
    update_line();
    if (transfer_.active && transfer_.halted && transfer_.sixteen == sixteen) {
        uint64_t now = clock_.now_us();
        transfer_.halted = false;
        reanchor(now);
        block_end();
        if (transfer_.active) schedule(now);
    }
}

uint64_t SoundBlaster::units_at(uint64_t time_us) const
{
    const Transfer& t = transfer_;
    if (time_us <= t.anchor_us) return t.anchor_units;
    // Rounds down to whole units: with a 45 us period, 100 us past the anchor is 2 units.
    return t.anchor_units + (time_us - t.anchor_us) * t.period_den / t.period_num;
}

uint64_t SoundBlaster::time_of(uint64_t units) const
{
    const Transfer& t = transfer_;
    uint64_t k = units - t.anchor_units;
    // Rounds up so that units_at counts the unit as due at the returned time. At 44100 units a
    // second the first falls at 22.7 us, so this gives 23; at 22 it would still count 0. Units
    // must not be below anchor_units, as the subtraction is unsigned.
    return t.anchor_us + (k * t.period_num + t.period_den - 1) / t.period_den;
}

void SoundBlaster::reanchor(uint64_t time_us)
{
    transfer_.anchor_us = time_us;
    transfer_.anchor_units = transfer_.clock_units;
}

// Runs the sample clock up to `time_us`: each sample due goes through DMA if
// the channel takes it; blocks end as their last sample goes.
void SoundBlaster::advance(uint64_t time_us)
{
    Transfer& t = transfer_;
    if (!t.active || t.paused || t.halted) return;
    uint64_t target = units_at(time_us);
    int channel = t.sixteen ? config_.dma16 : config_.dma8;
    size_t unit_bytes = t.sixteen ? 2 : 1;
    while (t.active && !t.paused && !t.halted && t.clock_units < target) {
        // A piece never crosses a block end: with 5000 units due and 2048 left in the block, 2048
        // go first, and block_end decides whether the loop continues.
        size_t n = (size_t)std::min<uint64_t>({target - t.clock_units, t.block_units - t.done_units, units_per_piece});
        scratch_.resize(n * unit_bytes);
        if (t.input) fill(scratch_.data(), n);
        size_t moved = dma_.transfer(channel, scratch_.data(), n);
        // The clock moves by all units due, but the block only by those DMA took. fill reads
        // clock_units, so this must follow it.
        t.clock_units += n;
        t.done_units += (uint32_t)moved;
        units_moved_ += moved;
        if (t.done_units == t.block_units) block_end();
    }
}

void SoundBlaster::block_end()
{
    Transfer& t = transfer_;
    bool& pending = t.sixteen ? pending16_ : pending8_;
    if (pending) {
        // done_units stays at the full block, and acknowledge calls this method again to finish
        // the held-back end.
        t.halted = true;
        return;
    }
    pending = true;
    interrupts_raised_++;
    update_line();
    t.done_units = 0;
    if (!t.auto_init) t.active = false;
}

// Recorded samples for the next `units` of the sample clock.
void SoundBlaster::fill(uint8_t* data, size_t units)
{
    const Transfer& t = transfer_;
    // Stereo takes a new frame at each even unit of the clock, mono at each unit.
    const bool even_first = (t.clock_units & 1) == 0;
    // Five stereo units need 3 new frames when they begin on a left sample, but 2 when they begin
    // on the right half of a frame already taken.
    size_t new_frames = t.stereo ? (units + (even_first ? 1 : 0)) / 2 : units;
    frames_.resize(new_frames * 2);
    line_in_.produce(frames_.data(), new_frames, time_of(t.clock_units + units));
    const float* next = frames_.data();
    float left = frame_[0], right = frame_[1];
    for (size_t i = 0; i < units; i++) {
        bool new_frame = !t.stereo || ((i & 1) == 0) == even_first;
        if (new_frame) {
            left = next[0];
            right = next[1];
            next += 2;
        }
        float v = !t.stereo ? (left + right) * 0.5f : new_frame ? left : right;
        if (t.sixteen) {
            uint16_t w = to_16bit(v, t.is_signed);
            data[i * 2] = (uint8_t)w;
            data[i * 2 + 1] = (uint8_t)(w >> 8);
        } else {
            data[i] = to_8bit(v, t.is_signed);
        }
    }
    // Kept for the next piece, which may begin with this frame's right sample.
    frame_[0] = left;
    frame_[1] = right;
}

void SoundBlaster::schedule(uint64_t after_us)
{
    unschedule();
    const Transfer& t = transfer_;
    if (!t.active || t.paused || t.halted) return;
    uint64_t block_end_us = time_of(t.clock_units + (t.block_units - t.done_units));
    // The lower bound of one microsecond ahead keeps the chain of events moving forward even if
    // the block's end is already due.
    uint64_t next = std::max(std::min(after_us + slice_us, block_end_us), after_us + 1);
    // Only a block's end is seen (its interrupt): the slices before it move
    // samples into memory that the system reads after that interrupt.
    bool ends_block = next == block_end_us;
    slice_event_ = events_.schedule(
        next,
        [this](uint64_t due_us) {
            // This event has fired, so its id is forgotten before schedule calls unschedule, which
            // would otherwise try to cancel it.
            slice_event_ = 0;
            advance(due_us);
            schedule(due_us);
        },
        ends_block);
}

void SoundBlaster::unschedule()
{
    if (slice_event_ != 0) events_.cancel(slice_event_);
    slice_event_ = 0;
}

void SoundBlaster::update_line()
{
    // Both interrupt kinds share one line, which falls only when neither is pending; the
    // controller is told of changes only.
    bool high = pending8_ || pending16_;
    if (high == line_high_) return;
    line_high_ = high;
    if (high) pic_.raise(config_.irq);
    else pic_.lower(config_.irq);
}
