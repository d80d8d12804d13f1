// The local HTTP(S) server of the HTTP tests (http_test_server.py): a
// Python process on 127.0.0.1, on a free port, ended with the object. And
// the certificates a TLS server needs, made by openssl.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace httptest {

inline std::string ServerScript() { return std::string(SOLVANE_SOURCE_DIR) + "/tests/net/http_test_server.py"; }

// Owns the child process and the write end of its stdin. The constructor returns once the port
// line is read or the output ends, so Port and Url can be used right after it.
class LocalServer {
public:
    explicit LocalServer(std::vector<std::string> extra = {})
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child must not keep the write end of its own stdin, or it would never see end of
        // input when the destructor closes ours.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {"/usr/bin/python3", ServerScript()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which therefore must stay unchanged until
        // the spawn; the null entry ends the list.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // On failure the pid is set to -1, which tells the destructor that there is nothing to
        // wait for.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        // With this copy left open, the read below would block forever if the child ended without
        // printing a line.
        close(out[1]);
        m_stdin = in[1];
        // The first line is the port.
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        // Port 0 means that the server did not start or printed no number.
        m_port = line.empty() ? 0 : std::atoi(line.c_str());
    }
    ~LocalServer()
    {
        // Gives the server end of input, then up to 200 waits of 10 ms, about 2 seconds, to exit
        // before it is killed.
        if (m_stdin >= 0) close(m_stdin);
        if (m_pid <= 0) return;
        for (int i = 0; i < 200; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(m_pid, SIGKILL);
        // A killed child still has to be reaped, or it would remain as a zombie.
        waitpid(m_pid, nullptr, 0);
    }
    // A copy would close the same descriptor and wait for the same process twice.
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path, const char* scheme = "http") const
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

inline bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A certificate authority and a server certificate for 127.0.0.1 signed by
// it (trusted when the CA is), and a self-signed one (never trusted), in dir.
struct Certificates {
    std::string ca, caKey, server, serverKey, selfSigned, selfSignedKey;
    bool ok = false;
    explicit Certificates(const std::filesystem::path& dir)
    {
        const std::string d = dir.string();
        ca = d + "/ca.pem", caKey = d + "/ca.key", server = d + "/server.pem", serverKey = d + "/server.key";
        selfSigned = d + "/self.pem", selfSignedKey = d + "/self.key";
        // The extensions go in through a file because openssl x509 does not by default take them
        // over from the request.
        const std::string ext = d + "/ext.cnf";
        FILE* f = std::fopen(ext.c_str(), "w");
        if (!f) return;
        std::fputs("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n", f);
        std::fclose(f);
        // The order matters: the third command signs the request of the second with the key of the
        // first. The chain stops at the first failure and leaves ok false.
        ok = Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout " + caKey + " -out " + ca) &&
             Run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + serverKey + " -out " + d +
                 "/server.csr") &&
             Run("openssl x509 -req -in " + d + "/server.csr -CA " + ca + " -CAkey " + caKey +
                 " -CAcreateserial -days 2 -extfile " + ext + " -out " + server) &&
             Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                 "subjectAltName=IP:127.0.0.1 -keyout " + selfSignedKey + " -out " + selfSigned);
    }
};

} // namespace httptest
