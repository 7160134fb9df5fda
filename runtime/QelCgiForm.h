// Form parameters of a CGI request (GET query string or POST body), parsed once.
#pragma once

#include <string>

// True when the process runs as a CGI program (REQUEST_URI is set).
bool QelCgi_Active();

// The decoded value of the form parameter `name`; false when the form has none.
[[nodiscard]] bool QelCgi_FormValue(const char* name, std::string& value);
