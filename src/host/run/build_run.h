// A run as both entry points build it from the options: the line-in, the
// place's host with the key script and the dumps around it, the machine and
// its card. What a place (the Linux program, the page) does its own way, it
// says through RunPlace; build_run keeps the order the same for both.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/audio/audio_source.h"
#include "host/headless/dumped_host.h"
#include "host/keys/key_script.h"
#include "host/run/options.h"
#include "host/keys/scripted_host.h"
#include "platform/machine.h"
#include "platform/sound_blaster.h"

// What must outlive the system's main: the system may end the process with exit().
struct Run {
    SceneKeys scene_keys;  // for the help: the entry point gives them from the system's table
    Options options;
    CardConfig card_config;
    std::unique_ptr<KeyScript> script;
    std::unique_ptr<AudioSource> line_in;      // nullptr with --card none or in random mode
    std::vector<std::unique_ptr<Host>> hosts;  // the place's own first, then each around the one before
    ScriptedHost* scripted = nullptr;
    DumpedHost* dumped = nullptr;  // nullptr without dumps
    std::unique_ptr<Machine> machine;
    std::optional<CurrentMachine> current;
    std::unique_ptr<SoundBlaster> card;  // nullptr with --card none

    // The outermost host, the one the machine runs on.
    Host& host() const { return *hosts.back(); }
    // A host around the outermost one (a wrapper takes the host inside first).
    template <class H, class... Args>
    H& wrap(Args&&... args)
    {
        auto host = std::make_unique<H>(this->host(), std::forward<Args>(args)...);
        H& added = *host;
        hosts.push_back(std::move(host));
        return added;
    }
};

struct PictureDumps {
    unsigned every = 1;
    PictureOutlet outlet;  // empty: no dumps
};

class RunPlace {
public:
    virtual ~RunPlace() = default;
    // Throws OptionError.
    virtual Options read_options(int argc, char** argv) = 0;
    // After --help and --version: the exit code when the run ends here (a
    // list asked for, an option the place cannot take), else -1.
    virtual int check(const Options&) { return -1; }
    // The line-in the options name; throws AudioSourceError.
    virtual std::unique_ptr<AudioSource> open_line_in(const Options& options) = 0;
    // The place's host into run.hosts, with any wrapper of the place's own
    // (the video recorder); the exit code when it cannot, else -1.
    virtual int add_hosts(Run& run) = 0;
    virtual PictureDumps dumps(const Options&) { return {}; }
    // Around everything else: a tool's watch.
    virtual void add_outer_hosts(Run&) {}
    // Before the card joins the machine (it may put a tap on the line-in).
    virtual void machine_built(Run&) {}
    // With the card in place; the exit code when the run cannot start, else -1.
    virtual int card_joined(Run&) { return -1; }
};

// -1 when the system is to run, else the exit code (help, version, a bad
// option, an input that cannot be opened), its message said.
int build_run(Run& run, int argc, char** argv, RunPlace& place);

// One line on standard error; exit code 2.
int fail_run(const std::string& message);

// The system's command line: its program file, then the words that are not options.
class SystemArgs {
public:
    SystemArgs(const std::string& program, const std::vector<std::string>& words);
    int argc() const { return (int)words_.size(); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};
