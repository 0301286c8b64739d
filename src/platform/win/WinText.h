// UTF-8 (the program's own strings) to and from the UTF-16 of Windows' wide
// functions. Only the Windows backends include this.
#pragma once

#include <string>

namespace qen::win {

std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
// Windows' text for an error code, without the trailing line end.
std::string ErrorText(unsigned long code);

}  // namespace qen::win
