// A Sound Blaster DSP: sb2 (DSP 2.01), sbpro (3.02) or sb16 (4.05).
//   base+0x6  write: reset (1, then 0; 0xAA follows after 20 us)
//   base+0xA  read: data
//   base+0xC  write: command or operand; read: bit 7 set = busy
//   base+0xE  read: bit 7 set = data waiting; acknowledges the 8-bit interrupt
//   base+0xF  read: acknowledges the 16-bit interrupt (sb16; older cards
//             answer the odd ports 7, B, D, F as the even one below)
// Commands: 14h/24h 8-bit single-cycle out/in, 1Ch/2Ch 8-bit auto-init
// out/in (block size from 48h), 40h time constant, 48h block size, D0h/D4h
// pause/continue 8-bit, D1h/D3h speaker on/off, D8h speaker status, DAh
// leave auto-init, E1h version; on DSP 4: 41h/42h rate, Bxh/Cxh 16/8-bit
// transfers with a mode byte (bit 5 stereo, bit 4 signed), D5h/D6h
// pause/continue 16-bit, D9h leave auto-init.
//
// A transfer counts its own block; every sample goes through the card's DMA
// channel and only while that channel is unmasked: a masked channel stalls
// the block (recorded samples are lost, played ones not taken). Each finished
// block raises the card's line unless an interrupt of that kind still waits
// for its acknowledgement; then the transfer halts until the acknowledgement.
// Recording samples the line-in at the programmed rate, mono as the mean of
// left and right, stereo with left first. Playing takes the data and makes no
// sound. Work is done in slices of machine time, each block's end on time.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/event_queue.h"
#include "platform/line_in.h"
#include "platform/port_bus.h"

class Clock;
class DmaControllers;
class InterruptControllers;

enum class CardModel { none, sb2, sbpro, sb16 };

struct CardConfig {
    CardModel model = CardModel::sb16;
    uint16_t base = 0x220;
    int irq = 5;
    int dma8 = 1;
    int dma16 = 5;
};

class SoundBlaster : public PortDevice {
public:
    static constexpr uint64_t reset_answer_us = 20;
    static constexpr uint64_t slice_us = 2000;

    // On `ports` at config.base; `line_in` (may be nullptr: silence) outlives the card.
    SoundBlaster(PortBus& ports, Clock& clock, EventQueue& events, DmaControllers& dma, InterruptControllers& pic,
                 const CardConfig& config, AudioInput* line_in);
    ~SoundBlaster() override;

    uint8_t read_port(uint16_t port) override;
    void write_port(uint16_t port, uint8_t value) override;

    const CardConfig& config() const { return config_; }
    uint8_t major() const;
    uint8_t minor() const;
    bool transferring() const { return transfer_.active && !transfer_.paused; }
    // Samples that went through DMA since the card was made.
    uint64_t units_moved() const { return units_moved_; }
    uint64_t interrupts_raised() const { return interrupts_raised_; }
    // The mixer's line-in level, applied before the converter (which clips).
    InputLevel& input_level() { return line_in_.level(); }

private:
    struct Transfer {
        bool active = false;
        bool input = false;
        bool sixteen = false;
        bool auto_init = false;
        bool stereo = false;
        bool is_signed = false;
        bool paused = false;
        bool halted = false;  // at a block end, waiting for an acknowledgement
        uint32_t block_units = 0;
        uint32_t done_units = 0;  // of the current block
        // The sample clock: sample k (from anchor_units) falls due at
        // anchor_us + ceil(k * period_num / period_den) microseconds.
        uint64_t period_num = 1, period_den = 1;
        uint64_t anchor_us = 0, anchor_units = 0, clock_units = 0;
    };

    void reset();
    void command(uint8_t value);
    void execute();
    void start(bool input, bool sixteen, bool auto_init, bool stereo, bool is_signed, uint32_t units);
    void pause(bool sixteen, bool on);
    void acknowledge(bool sixteen);
    uint64_t units_at(uint64_t time_us) const;
    uint64_t time_of(uint64_t units) const;
    void reanchor(uint64_t time_us);
    void advance(uint64_t time_us);
    void block_end();
    void fill(uint8_t* data, size_t units);
    void schedule(uint64_t after_us);
    void unschedule();
    void update_line();
    bool answers_dsp4() const { return config_.model == CardModel::sb16; }

    Clock& clock_;
    EventQueue& events_;
    DmaControllers& dma_;
    InterruptControllers& pic_;
    CardConfig config_;
    LineIn line_in_;
    PortRange ports_;

    bool in_reset_ = false;
    bool awaiting_aa_ = false;
    uint64_t aa_due_us_ = 0;
    std::vector<uint8_t> output_;  // bytes waiting at base+0xA
    size_t output_read_ = 0;
    uint8_t last_output_ = 0xAA;
    uint8_t command_ = 0;
    size_t operands_wanted_ = 0;
    std::vector<uint8_t> operands_;

    bool speaker_ = false;
    uint8_t time_constant_ = 0;
    uint16_t rate_hz_ = 0;
    uint16_t block_size_ = 0;  // 48h: bytes - 1
    Transfer transfer_;
    bool pending8_ = false, pending16_ = false;
    bool line_high_ = false;
    EventQueue::Id slice_event_ = 0;
    std::vector<uint8_t> scratch_;
    std::vector<float> frames_;
    float frame_[2] = {0.0f, 0.0f};  // the frame whose samples go out now
    uint64_t units_moved_ = 0;
    uint64_t interrupts_raised_ = 0;
};
