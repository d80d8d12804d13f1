/*
 * Turns header lines into a list of name and value pairs and back into text. Response lines are
 * read leniently and added one by one, since a line can change what earlier ones left; request
 * text is read strictly and unfit lines are skipped.
 */
#include "net/HttpHeaderText.h"

#include <strings.h>

#include <cstring>

namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Header names compare without regard to case; the sizes are compared first because a view need
// not end in NUL.
bool SameName(const std::string& a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), b.size()) == 0;
}

} // namespace

bool HttpIsToken(std::string_view text)
{
    if (text.empty()) return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127) return false;
        // A NUL would match the string's own terminator here, but the range check has already
        // refused it.
        if (std::strchr("\"(),/:;<=>?@[\\]{}", c)) return false;
    }
    return true;
}

void HttpHeaders_AddLine(HttpHeaderList& headers, std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.empty()) return;
    if (line.rfind("HTTP/", 0) == 0) {
        headers.clear();
        return;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        const std::string_view more = Trim(line);
        if (!headers.empty() && !more.empty()) {
            std::string& value = headers.back().second;
            if (!value.empty()) value += ' ';
            value += more;
        }
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (name.empty()) return;
    for (auto& [known, values] : headers) {
        if (!SameName(known, name)) continue;
        // "Vary: A" followed by "vary: B" gives one entry, "Vary" with "A, B"; the first spelling
        // of the name stays.
        values += ", ";
        values += value;
        return;
    }
    headers.emplace_back(std::string(name), std::string(value));
}

std::string HttpHeaders_Text(const HttpHeaderList& headers)
{
    std::string text;
    for (const auto& [name, value] : headers) {
        text += name;
        text += ": ";
        text += value;
        text += "\r\n";
    }
    return text;
}

HttpHeaderList HttpHeaders_Parse(std::string_view text)
{
    HttpHeaderList headers;
    while (!text.empty()) {
        const size_t end = text.find("\r\n");
        const std::string_view line = text.substr(0, end);
        // Text after the last "\r\n" still counts as a line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
        const size_t split = line.find(": ");
        // "A: b: c" has three parts and is skipped, while "A: b:c" is kept.
        if (split == std::string_view::npos || line.find(": ", split + 2) != std::string_view::npos) continue;
        const std::string_view name = line.substr(0, split);
        const std::string_view value = line.substr(split + 2);
        // The explicit length of 3 brings the NUL into the searched set.
        if (!HttpIsToken(name) || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            continue;
        headers.emplace_back(std::string(name), std::string(value));
    }
    return headers;
}
