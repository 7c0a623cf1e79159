// The simulator pull library (libplcommpro.so): the controller library's five exports,
// talking to turnike-sim-controller over loopback TCP with its line protocol (README.md).
// Plain C++ and POSIX sockets, so it loads into any process; every call is bounded by the
// connection text's time-out, and a gone controller answers a negative code.
//
// Codes: a handle of 0 is a failed Connect; -1 an unknown handle or a bad argument, -2 a
// controller that does not answer or a link that is gone, -3 a command the controller
// refused.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Gives the exported functions C names and default visibility, so they can be found by name when
// the library is loaded.
#define PULL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int UnknownHandle = -1;
constexpr int LinkGone = -2;
constexpr int Refused = -3;

// One connection per handle. received holds bytes read past the last newline, so the next line can
// be taken from it before reading the socket again. A socket of -1 marks a link that is gone.
struct Link {
    int socket = -1;
    int timeoutMs = 4000;
    std::string received;
};

// Guards links and lastHandle. find and every exported call that touches a link hold it, so calls
// on any handle run one at a time, including their network waits.
std::mutex linksMutex;
std::map<std::uintptr_t, Link> links;
// Counts up from 0, and the first handle given out is 1, so a handle of 0 can mean a failed
// Connect.
std::uintptr_t lastHandle = 0;

struct Address {
    sockaddr_in socket{};
    int timeoutMs = 4000;
};

// Digits only, at most 9 of them, so stoi cannot overflow and a sign or a blank is rejected; the
// value must also lie within low..high.
std::optional<int> number(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::stoi(text);
    return value < low || value > high ? std::nullopt : std::optional<int>(value);
}

// "protocol=TCP,ipaddress=127.0.0.1,port=4370,timeout=4000,passwd=": only a loopback
// address is reached (this library stands in for the hardware on one machine).
std::optional<Address> parseConnectionText(const char* text) {
    std::map<std::string, std::string> values;
    std::istringstream items(text ? text : "");
    // Items without '=' are ignored, and for a repeated key the last value wins.
    for (std::string item; std::getline(items, item, ',');) {
        const std::size_t equals = item.find('=');
        if (equals != std::string::npos)
            values[item.substr(0, equals)] = item.substr(equals + 1);
    }
    Address address;
    address.socket.sin_family = AF_INET;
    const std::optional<int> port = number(values["port"], 1, 65535);
    // Requires protocol TCP, a port from 1 to 65535, and an IPv4 address whose first octet is 127.
    if (values["protocol"] != "TCP" || !port ||
        inet_pton(AF_INET, values["ipaddress"].c_str(), &address.socket.sin_addr) != 1 ||
        (ntohl(address.socket.sin_addr.s_addr) >> 24) != 127)
        return std::nullopt;
    address.socket.sin_port = htons(static_cast<std::uint16_t>(*port));
    if (values.count("timeout"))
        address.timeoutMs = number(values["timeout"], 1, 60000).value_or(address.timeoutMs);
    return address;
}

bool waitFor(int socket, short events, int timeoutMs) {
    pollfd watched{socket, events, 0};
    // True only when poll reports the requested event within the time-out. A poll error, a
    // time-out, or POLLERR/POLLHUP without that event all give false.
    return ::poll(&watched, 1, timeoutMs) == 1 && (watched.revents & events);
}

int openSocket(const Address& address) {
    // Non-blocking, so connect cannot hang beyond the time-out; close-on-exec keeps the socket out
    // of child processes.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    int error = 0;
    socklen_t length = sizeof error;
    const int started =
        ::connect(s, reinterpret_cast<const sockaddr*>(&address.socket), sizeof address.socket);
    // A connect still in progress must become writable within the time-out. In every case SO_ERROR
    // then tells whether the connection succeeded, and any failure closes the socket.
    if ((started != 0 && (errno != EINPROGRESS || !waitFor(s, POLLOUT, address.timeoutMs))) ||
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

bool sendLine(Link& link, const std::string& line) {
    const std::string bytes = line + "\n";
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(link.socket, POLLOUT, link.timeoutMs))
            return false;
        const ssize_t n =
            ::send(link.socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> receiveLine(Link& link) {
    std::size_t end;
    while ((end = link.received.find('\n')) == std::string::npos) {
        char chunk[512];
        if (!waitFor(link.socket, POLLIN, link.timeoutMs))
            return std::nullopt;
        const ssize_t n = ::recv(link.socket, chunk, sizeof chunk, 0);
        // A return of 0 means the controller closed the link, which is treated the same as a
        // time-out.
        if (n <= 0)
            return std::nullopt;
        link.received.append(chunk, static_cast<std::size_t>(n));
    }
    // Only the first line is taken out; later lines stay in received. GetRTLog relies on this to
    // read the record lines that follow "ok N".
    std::string line = link.received.substr(0, end);
    link.received.erase(0, end + 1);
    return line;
}

// Sends one request and reads its reply: "ok [text]" gives the text; "error ..." gives
// Refused; no answer gives LinkGone, and the link is closed for good.
struct Reply {
    int code = 0;
    std::string text;
};

Reply request(Link& link, const std::string& line) {
    if (link.socket < 0)
        return {LinkGone, {}};
    std::optional<std::string> reply;
    if (sendLine(link, line))
        reply = receiveLine(link);
    if (!reply) {
        ::close(link.socket);
        link.socket = -1;
        return {LinkGone, {}};
    }
    // A reply not starting with "ok" counts as refused. The link stays open.
    if (reply->rfind("ok", 0) != 0)
        return {Refused, *reply};
    // Drops "ok " from the reply: "ok 2" gives "2", and a bare "ok" gives an empty text.
    return {0, reply->size() > 3 ? reply->substr(3) : std::string()};
}

// The caller must hold linksMutex; the pointer stays valid only while the lock is held.
Link* find(std::uintptr_t handle) {
    const auto found = links.find(handle);
    return found == links.end() ? nullptr : &found->second;
}

} // namespace

PULL_EXPORT std::uintptr_t Connect(const char* parameters) {
    const std::optional<Address> address = parseConnectionText(parameters);
    if (!address)
        return 0;
    Link link{openSocket(*address), address->timeoutMs, {}};
    if (link.socket < 0)
        return 0;
    // request closes the socket itself when there is no answer and sets it to -1, hence the check
    // before closing it here.
    if (request(link, "hello").code != 0) {
        if (link.socket >= 0)
            ::close(link.socket);
        return 0;
    }
    // The lock is taken only to store the link, so the connect and hello above do not hold up
    // calls on other handles.
    const std::lock_guard lock(linksMutex);
    links.emplace(++lastHandle, std::move(link));
    return lastHandle;
}

PULL_EXPORT void Disconnect(std::uintptr_t handle) {
    const std::lock_guard lock(linksMutex);
    Link* link = find(handle);
    if (!link)
        return;
    // The result of bye is ignored. The link is removed whether or not the controller answered.
    request(*link, "bye");
    if (link->socket >= 0)
        ::close(link->socket);
    links.erase(handle);
}

PULL_EXPORT int GetRTLog(std::uintptr_t handle, char* buffer, int bufferSize) {
    const std::lock_guard lock(linksMutex);
    Link* link = find(handle);
    if (!link || !buffer || bufferSize <= 0)
        return UnknownHandle;
    // Sends the caller's full buffer size; the controller keeps one byte back for the terminating
    // zero.
    const Reply reply = request(*link, "rtlog " + std::to_string(bufferSize));
    if (reply.code != 0)
        return reply.code;
    // A count that is not a number from 0 to bufferSize is treated as refused.
    const std::optional<int> count = number(reply.text, 0, bufferSize);
    if (!count)
        return Refused;
    std::string records;
    // Each record line is read from what request left in received and gets a "\r\n" appended.
    for (int i = 0; i < *count; ++i) {
        const std::optional<std::string> record = receiveLine(*link);
        if (!record)
            return LinkGone;
        records += *record + "\r\n";
    }
    // Copies at most bufferSize - 1 bytes so the terminating zero always fits; with bufferSize 1
    // only the zero is written.
    const std::size_t kept = std::min(records.size(), static_cast<std::size_t>(bufferSize - 1));
    std::memcpy(buffer, records.data(), kept);
    buffer[kept] = '\0';
    return *count;
}

PULL_EXPORT int ControlDevice(std::uintptr_t handle, int operation, int param1, int param2,
                              int param3, int param4, const char* options) {
    const std::lock_guard lock(linksMutex);
    Link* link = find(handle);
    // A newline in options would split the command into two requests, so it is rejected as a bad
    // argument. Null options are sent as empty.
    if (!link || (options && std::strchr(options, '\n')))
        return UnknownHandle;
    std::ostringstream line;
    line << "control " << operation << ' ' << param1 << ' ' << param2 << ' ' << param3 << ' '
         << param4 << ' ' << (options ? options : "");
    return request(*link, line.str()).code;
}

PULL_EXPORT int SetDeviceParam(std::uintptr_t handle, const char* items) {
    const std::lock_guard lock(linksMutex);
    Link* link = find(handle);
    if (!link || !items || std::strchr(items, '\n'))
        return UnknownHandle;
    return request(*link, std::string("param ") + items).code;
}
