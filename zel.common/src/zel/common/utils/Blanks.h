// In-place removal of blanks (spaces, tabs) and of trailing line ends from strings.
#pragma once

#include <string>

namespace zel::common::utils {

// Removes every space and tab anywhere in the text.
void removeBlanks(std::string& text);

// Removes leading spaces and tabs.
void trimLeft(std::string& text);

// Removes trailing spaces, tabs, line feeds and carriage returns.
void trimRight(std::string& text);

}  // namespace zel::common::utils
