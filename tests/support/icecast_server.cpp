/*
 * Runs an icecast2 server and ffmpeg senders as child processes on the loopback address. The
 * constructor calls start() up to five times; each attempt takes a new port, writes a config,
 * launches the server and polls it over HTTP until it answers. wait_live() uses the same small
 * HTTP request to ask about one mount. In both classes a positive pid_ means a child still to be
 * ended, and a ToneSender needs a server that is already running, since its URL carries that
 * server's port.
 */
#include "support/icecast_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/free_port.h"
#include "support/run_zelm.h"

namespace {

// Goes into the server's config and into source_url(), so both sides agree.
constexpr const char* password = "zelm-test";

// The head of the server's answer to GET `path` (its status line and
// headers), or "" when none comes.
std::string answer_head(int port, const std::string& path)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{1, 0};
    // Without a limit, a peer that accepts the connection but stays silent would block the read
    // for good.
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string line;
    if (connect(s, (sockaddr*)&a, sizeof a) == 0) {
        std::string ask = "GET " + path + " HTTP/1.0\r\n\r\n";
        // Reads byte by byte and stops at the blank line after the headers, because a live mount's
        // body is sound that does not end. The 4096 limit bounds a head that never finishes.
        if (write(s, ask.data(), ask.size()) == (ssize_t)ask.size()) {
            char c;
            while (line.size() < 4096 && line.find("\r\n\r\n") == std::string::npos && read(s, &c, 1) == 1) line += c;
        }
    }
    close(s);
    return line;
}

}  // namespace

IcecastServer::IcecastServer(const std::string& dir)
{
    // Another program may take the free port before the server binds it: try again.
    for (int attempt = 0; attempt < 5 && !running(); attempt++) start(dir);
}

bool IcecastServer::start(const std::string& dir)
{
    port_ = free_port();
    chmod(dir.c_str(), 0777);  // the server writes its logs there as its own user
    std::string owner;
    // Started as root, the server is told by changeowner to switch to its own account, which is
    // looked up first so that a missing one gives a clear reason. For other users `owner` stays
    // empty and the server keeps the caller's identity.
    if (geteuid() == 0) {
        if (!getpwnam("icecast2")) {
            why_ = "no icecast2 user (scripts/install-deps test installs icecast2)";
            return false;
        }
        owner = "<changeowner><user>icecast2</user><group>icecast</group></changeowner>";
    }
    std::string config = dir + "/icecast.xml";
    // The temporary stream closes at the end of this statement, so the config is complete on disk
    // before the server is launched.
    std::ofstream(config) << "<icecast><location>test</location><admin>test@localhost</admin>"
                          << "<limits><sources>4</sources><source-timeout>5</source-timeout></limits>"
                          << "<authentication><source-password>" << password << "</source-password>"
                          << "<admin-user>admin</admin-user><admin-password>" << password
                          << "</admin-password></authentication><hostname>127.0.0.1</hostname>"
                          << "<listen-socket><port>" << port_ << "</port><bind-address>127.0.0.1</bind-address>"
                          << "</listen-socket><fileserve>0</fileserve><paths><logdir>" << dir << "</logdir>"
                          << "<webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin"
                          << "</adminroot></paths><logging><errorlog>error.log</errorlog><accesslog>access.log"
                          << "</accesslog><loglevel>3</loglevel></logging><security><chroot>0</chroot>" << owner
                          << "</security></icecast>\n";
    pid_ = start_program({"icecast2", "-c", config}, dir + "/icecast.out");
    // Remembers that waitpid has collected the child: after that the pid may belong to another
    // process and must be neither waited for nor killed.
    bool reaped = false;
    auto ended = [&] {
        int status = 0;
        if (!reaped) reaped = waitpid(pid_, &status, WNOHANG) == pid_;
        return reaped;
    };
    for (int i = 0; i < 100 && !ended(); i++) {
        // Another program may have taken the port first (and another icecast
        // answers as ours would): ours is up when it answers and still runs.
        if (answer_head(port_, "/").find("Icecast") != std::string::npos) {
            // An answer may come from another server on this port while ours is still failing to
            // bind; the pause gives ours time to exit before the second check.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!ended()) return true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = "icecast2 did not start (see " + dir + "/icecast.out and error.log)";
    if (!reaped) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // Makes running() false again, so the constructor's loop can try once more and the destructor
    // has nothing to end.
    pid_ = -1;
    return false;
}

IcecastServer::~IcecastServer()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Blocks until the server has gone, which leaves no zombie.
    waitpid(pid_, nullptr, 0);
}

std::string IcecastServer::listen_url(const std::string& mount) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + mount;
}

std::string IcecastServer::source_url(const std::string& mount) const
{
    return std::string("icecast://source:") + password + "@127.0.0.1:" + std::to_string(port_) + "/" + mount;
}

bool IcecastServer::wait_live(const std::string& mount, double seconds) const
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // The spaces make this match the code in a status line such as "HTTP/1.0 200 OK"; a mount
        // without a source answers 404.
        if (answer_head(port_, "/" + mount).find(" 200 ") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

ToneSender::ToneSender(const IcecastServer& server, const std::string& mount, int hz, const std::string& log)
{
    // -re paces the generated tone at its natural rate; without it ffmpeg would encode and send as
    // fast as it could. The sine source runs at an eighth of full scale, so volume=4 brings it to
    // half.
    pid_ = start_program({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                          "sine=f=" + std::to_string(hz) + ":r=44100,volume=4", "-c:a", "libmp3lame", "-b:a", "128k",
                          "-content_type", "audio/mpeg", "-f", "mp3", server.source_url(mount)},
                         log);
}

void ToneSender::stop()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    pid_ = -1;
}
