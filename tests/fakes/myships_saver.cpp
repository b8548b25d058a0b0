// Saves My Ships into the file named by its argument, again and again, two trees in turn, and prints
// how long each finished save took (microseconds), until it is killed. The file tests kill it at
// random moments.
#include "support/myships_trees.h"

#include <QApplication>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  CJsonTree tree(argv[1], true);
  QTreeWidget a;
  QTreeWidget b;
  tdw::test::BuildSaverTreeA(a, tree);
  tdw::test::BuildSaverTreeB(b, tree);
  for (long n = 0;; ++n) {
    const auto start = std::chrono::steady_clock::now();
    if (!tree.SaveToFile(n % 2 ? &b : &a)) return 1;
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%lld\n", static_cast<long long>(took.count()));
    std::fflush(stdout);
  }
}
