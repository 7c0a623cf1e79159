// What the benchmarks that play a socket turnstile on loopback share: a socket descriptor
// closed with its owner, the loopback address, sending all of a text, and reading what arrived
// with the kernel's time stamp of its arrival.
#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

//! A socket descriptor, closed with its owner.
class Descriptor {
public:
    Descriptor() = default;
    //! Takes `fd`, the answer of the call `what`; raises when that call failed.
    Descriptor(int fd, const char* what) : fd_(fd) {
        if (fd_ < 0)
            throw std::runtime_error(std::string(what) + ": " + std::to_string(errno));
    }
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

inline sockaddr_in loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

inline void noDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

inline void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR)
            throw std::runtime_error("send: " + std::to_string(errno));
        sent += n > 0 ? std::size_t(n) : 0;
    }
}

using RealTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

//! Appends what `fd` has to `into`, waiting at most `timeoutMs` for the first byte; false
//! when the peer closed the link. `arrival` takes the kernel's receive time of the bytes read,
//! when the socket stamps them.
inline bool receive(int fd, std::string& into, int timeoutMs, RealTime* arrival = nullptr) {
    pollfd wanted{fd, POLLIN, 0};
    if (::poll(&wanted, 1, timeoutMs) <= 0)
        return true;
    char buffer[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    iovec data{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &message, MSG_DONTWAIT);
    if (n == 0)
        return false;
    if (n < 0)
        return true;
    into.append(buffer, std::size_t(n));
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); arrival && c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            *arrival = RealTime(std::chrono::seconds(stamp.tv_sec) +
                                std::chrono::nanoseconds(stamp.tv_nsec));
        }
    return true;
}
