// The landmark library's complaints: one printed line "Error in line <line> of file <file>: <text>".
#pragma once

#define LANDMARK_REPORT(text) ::TavinInterfaces::reportLandmarkError(__LINE__, __FILE__, (text))

namespace TavinInterfaces {

void reportLandmarkError(int line, const char* file, const char* text);

}  // namespace TavinInterfaces
