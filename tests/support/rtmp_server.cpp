#include "support/rtmp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

const char* const nginx_binary = "/usr/sbin/nginx";
const char* const rtmp_module = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

bool accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// A program with nothing on its standard input and output, its standard
// error into `log` if one is named.
pid_t spawn_quiet(const std::vector<std::string>& args, const std::string& log = "")
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(log.empty() ? null : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void end_process(pid_t& pid, int sig)
{
    if (pid <= 0) return;
    kill(pid, sig);
    for (int i = 0; i < 100; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

RtmpServer::RtmpServer(const std::string& dir) : dir_(dir)
{
    if (access(nginx_binary, X_OK) != 0 || access(rtmp_module, R_OK) != 0) {
        error_ = "no nginx with its RTMP module (scripts/install-deps test)";
        return;
    }
    // Another program may take the port between our look and nginx's bind: try again.
    for (int attempt = 0; attempt < 5 && pid_ <= 0; attempt++) {
        port_ = free_port();
        launch();
    }
}

RtmpServer::~RtmpServer()
{
    thaw();
    stop();
}

std::string RtmpServer::url(const std::string& name) const
{
    return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + name;
}

bool RtmpServer::wait_for_log(const std::string& text, double timeout_s) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    do {
        std::ifstream log(dir_ + "/error.log");
        std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        if (all.find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool RtmpServer::launch()
{
    std::ofstream conf(dir_ + "/nginx.conf");
    conf << "load_module " << rtmp_module << ";\n"
         << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "error_log " << dir_ << "/error.log info;\npid " << dir_ << "/nginx.pid;\n"
         << "events { worker_connections 64; }\n"
         // A player that lags behind on a busy machine has its frames dropped
         // once a quarter of its queue is full: a long queue keeps them, sent as
         // they come (the queue would otherwise hold an eighth of itself back).
         << "rtmp { server { listen 127.0.0.1:" << port_ << "; out_queue 4096; out_cork 8;\n"
         << "  application live { live on; } } }\n";
    conf.close();
    pid_ = spawn_quiet({nginx_binary, "-p", dir_, "-c", dir_ + "/nginx.conf", "-e", dir_ + "/error.log"});
    for (int i = 0; i < 200; i++) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
        if (accepts(port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    end_process(pid_, SIGKILL);
    error_ = "nginx did not start on port " + std::to_string(port_) + " (see " + dir_ + "/error.log)";
    return false;
}

void RtmpServer::stop() { end_process(pid_, SIGTERM); }

bool RtmpServer::start()
{
    if (pid_ > 0) return true;
    return launch();
}

void RtmpServer::freeze()
{
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void RtmpServer::thaw()
{
    if (pid_ > 0) kill(pid_, SIGCONT);
}

StreamPuller::StreamPuller(const std::string& url, const std::string& file, int idle_s, const std::string& format)
{
    // A second of the stream tells ffmpeg all it needs to copy it.
    pid_ = spawn_quiet({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-rw_timeout", std::to_string(idle_s * 1000000),
                        "-analyzeduration", "1000000", "-i", url, "-c", "copy", "-f", format, "-y", file},
                       file + ".log");
}

StreamPuller::~StreamPuller() { finish(); }

int StreamPuller::finish()
{
    if (pid_ <= 0) return -1;
    pid_t pid = pid_;
    int status = 0;
    // The first signal ends the copy at the next packet, the second a wait
    // for one that is not coming (ffmpeg closes the file properly after both).
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGINT);
    for (int i = 0; i < 200; i++) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    end_process(pid_, SIGKILL);
    return 128 + SIGKILL;
}
