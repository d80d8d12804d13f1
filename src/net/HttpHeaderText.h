// Header texts of the HTTP transport: the lines of a response as the
// library hands them over, the "name: value\r\n" text the request records
// take, and the request header text game code gives.
#pragma once

#include <string>
#include <string_view>

#include "net/HttpClient.h"

// One line of a response's header block (its line end included or not): a
// status line starts the headers afresh (each response of a redirect chain
// brings its own), a continuation line extends the last value, a repeated
// name joins its values with ", ", a line without a colon is ignored.
void HttpHeaders_AddLine(HttpHeaderList& headers, std::string_view line);
// "name: value\r\n" for each header.
std::string HttpHeaders_Text(const HttpHeaderList& headers);
// The request headers of a header text: split at "\r\n", a line is a header
// when it splits at ": " into exactly two parts. A name that is not an HTTP
// token, or a value holding a line break or a NUL, would change the request
// beyond that header: such lines are not sent either.
HttpHeaderList HttpHeaders_Parse(std::string_view text);
// Whether the text is an HTTP token (a method or a header name).
bool HttpIsToken(std::string_view text);
