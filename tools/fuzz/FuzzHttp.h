// The fuzz entry of HTTP responses (FuzzHttp.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace solvane::fuzz {

// The bytes are the whole answer of a server (status line, headers,
// framing, body) to a GET through the HTTP transport and libcurl; their
// lines also go through the header text readers directly.
void HttpResponse(const uint8_t* data, size_t size);

}  // namespace solvane::fuzz
