/*
 * Splits a WebSocket URL into its parts in one walk from left to right. The index at moves past
 * the scheme and its slashes, then the host, then an optional port, and what remains is the path.
 * Each step starts where the last one stopped, so their order is fixed. A failed check throws out
 * of the constructor, so no half-parsed object is left.
 */
#include "net/WebSocketURL.h"

#include <cstring>
#include <stdexcept>

WebSocketURL::WebSocketURL(const char* text, Protocol defaultProtocol)
{
    const std::string url = text ? text : "";
    size_t at = 0;
    secure = defaultProtocol;
    const size_t colon = url.find("://");
    // The scheme is the text before the first ":" that is followed by "//".
    size_t first = url.find(':');
    while (first != std::string::npos && url.compare(first, 3, "://") != 0) first = url.find(':', first + 1);
    if (colon != std::string::npos && first != std::string::npos) {
        const std::string scheme = url.substr(0, first);
        if (scheme == "ws") secure = Plain;
        else if (scheme == "wss") secure = Secure;
        else throw std::invalid_argument("unknown WebSocket scheme");
        at = first + 1;
        while (at < url.size() && url[at] == '/') ++at;
        if (at >= url.size()) throw std::invalid_argument("nothing after the scheme");
    }
    if (at < url.size() && url[at] == '[' && url.find(']', at) != std::string::npos) {
        const size_t close = url.find(']', at);
        host = url.substr(at + 1, close - at - 1);
        bracketed = true;
        at = close + 1;
    } else {
        // A bare host ends at the first slash or colon: in "a.b:81/x" it is "a.b", and at is left
        // on the colon.
        const size_t stop = url.find_first_of("/:", at);
        host = url.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
        at = stop == std::string::npos ? url.size() : stop;
    }
    if (host.empty()) throw std::invalid_argument("empty host");
    port = secure == Secure ? 443 : 80;
    if (at < url.size() && url[at] == ':') {
        ++at;
        uint32_t value = 0;
        size_t digits = 0;
        while (at < url.size() && url[at] >= '0' && url[at] <= '9') {
            value = value * 10 + uint32_t(url[at] - '0');
            // Checked after each digit, so value is at most 65535 before the next multiplication
            // and cannot wrap, however many digits follow.
            if (value > 65535) throw std::invalid_argument("port above 65535");
            ++at;
            ++digits;
        }
        if (digits == 0) throw std::invalid_argument("no port digits");
        port = uint16_t(value);
    }
    if (at >= url.size()) {
        // A URL that ends after the host or port asks for the root.
        path.assign(1, '/');
    } else {
        if (url[at] != '/') throw std::invalid_argument("text after the host is not a path");
        path = url.substr(at);
    }
    // Both go into the upgrade request's lines: a space or a control
    // character would change the request.
    for (const std::string* part : {&host, &path})
        for (const char c : *part)
            if (uint8_t(c) <= 0x20 || c == 0x7F) throw std::invalid_argument("space or control character in the URL");
}
