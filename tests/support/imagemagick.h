// Files written by Debian's ImageMagick, and the real photograph that the
// colour-reduction tests read (from Debian's mate-backgrounds). Native
// builds only; elsewhere nothing is available and the callers skip.
#pragma once

#include <string>

namespace vesk::test {

// Runs ImageMagick's convert with the arguments (a shell command line);
// false when ImageMagick is missing or the command fails.
bool RunConvert(const std::string& args);
bool HaveConvert();
// A 1024 x 768 crop of a real photograph as an uncompressed 24-bit BMP file
// under the test temp folder; empty when the photograph or convert is missing.
std::string PhotoBmp();
// A scratch file name under the test temp folder.
std::string TempFile(const std::string& name);

}  // namespace vesk::test
