// Writes the Windows executable's icon file from the program's own icon
// drawing, at the sizes Explorer, the task bar and the installer show.
//   qen_icon_generator OUT.ico
#include <cstdio>
#include <fstream>

#include "win32/IconArt.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qen_icon_generator OUT.ico\n");
    return 2;
  }
  const std::string file = qen::win32::AppIconFile({16, 20, 24, 32, 40, 48, 64});
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "qen_icon_generator: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
