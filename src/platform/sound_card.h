// The motherboard's DMA and interrupt controllers with the sound card on the
// ISA bus, as one machine gets them, and the --card option that chooses it.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/audio_input.h"
#include "platform/dma_controller.h"
#include "platform/interrupt_controller.h"
#include "platform/machine.h"
#include "platform/sound_blaster.h"

struct CardOptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "MODEL[,base=0x220][,irq=5][,dma=1][,hdma=5]", MODEL one of sb16, sbpro,
// sb2, none; numbers decimal or 0x hexadecimal. Throws CardOptionError.
CardConfig parse_card_option(const std::string& text);

// The settings of `config` that the system's driver never tries when it looks
// for the card, as one line for the user ("" when it can find the card).
std::string unprobed_card_settings(const CardConfig& config);

class SoundCard : public Attachment {
public:
    SoundCard(Machine& machine, const CardConfig& config, std::unique_ptr<AudioInput> line_in);
    ~SoundCard() override;

    InterruptControllers& pic() { return *pic_; }
    DmaControllers& dma() { return *dma_; }
    SoundBlaster* dsp() { return dsp_.get(); }  // nullptr with model none
    AudioInput* line_in() { return line_in_.get(); }

    // The card installed in `machine`, or nullptr.
    static SoundCard* of(const Machine& machine);

private:
    const Machine& machine_;
    std::unique_ptr<AudioInput> line_in_;
    std::unique_ptr<InterruptControllers> pic_;
    std::unique_ptr<DmaControllers> dma_;
    std::unique_ptr<SoundBlaster> dsp_;
};

// The DMA and interrupt controllers always; the DSP unless the model is none.
SoundCard& install_sound_card(Machine& machine, const CardConfig& config, std::unique_ptr<AudioInput> line_in);
