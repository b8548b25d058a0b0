// tdw-dataserver: the stand-in data server as a program.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <malloc.h>
#include <pthread.h>

#include "dataserver/dataserver.h"
#include "dataserver/serverfolders.h"
#include "dataserver/updates.h"
#include "tdw_build_settings.h"

namespace {


void usage(std::ostream& out) {
  out << "Usage: tdw-dataserver [options]\n"
         "Serves snapshots, information-script queries and live positions of a simulated fleet.\n\n"
         "  --host ADDR          address to listen on (default 127.0.0.1)\n"
         "  --http-port N        HTTP port (default " << tdw::build::HttpPort << "; 0 = any free port)\n"
         "  --udp-port N         live-position UDP port (default " << tdw::build::UdpPort << "; 0 = any free port)\n"
         "  --count N            number of vessels, 1 to 200000 (default 20000)\n"
         "  --seed N             seed of the simulation (default 1)\n"
         "  --account USER:KEY   an account (repeatable; default " << tdw::build::DefaultUser
      << " with the build's client key);\n"
         "                       append :blocked to block it\n"
         "  --rate N             refresh interval the snapshots ask for, seconds (default 60)\n"
         "  --message TEXT       server message carried by every snapshot\n"
         "  --land FILE          TopoJSON land polygons (default: land-10m.json beside the program)\n"
         "  --no-land            no land mask: the whole world is sea\n"
         "  --ports FILE         ports.json to draw destinations from (default: the shipped one)\n"
         "  --update-folder DIR  folder of the update lists and files (must exist)\n"
         "  --update-key FILE    private key (hex) that signs the update lists (default: "
      << tdw::build::UpdateSigningKeyName << "\n"
         "                       beside the program, as in the build's program folder)\n"
         "  --tile-source DIR    folder of world.dat and map.dat, which the map tiles are drawn from\n"
         "                       (default: the program folder)\n"
         "  --live-period MS     interval of the live datagrams (default 1000)\n"
         "  --help               this text\n";
}

bool number(const char* s, long long lo, long long hi, long long& out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  if (errno || !end || *end || end == s || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Request buffers of a megabyte come and go by the hundred. glibc raises its mmap threshold past the
  // first such block freed, and from then on serves them from the threads' arenas, which keep the memory
  // after the crowd has gone; a fixed threshold keeps them mapped, so each goes back when it is freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  tdw::DataServer::Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "tdw-dataserver: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    auto num = [&](long long lo, long long hi) {
      long long v;
      const char* s = value();
      if (!number(s, lo, hi, v)) {
        std::cerr << "tdw-dataserver: bad value for " << a << ": " << s << "\n";
        std::exit(2);
      }
      return v;
    };
    if (a == "--help" || a == "-h") {
      usage(std::cout);
      return 0;
    } else if (a == "--host") {
      o.host = value();
    } else if (a == "--http-port") {
      o.httpPort = static_cast<int>(num(0, 65535));
    } else if (a == "--udp-port") {
      o.udpPort = static_cast<int>(num(0, 65535));
    } else if (a == "--count") {
      o.vesselCount = static_cast<std::size_t>(num(1, 200000));
    } else if (a == "--seed") {
      o.seed = static_cast<std::uint64_t>(num(0, 0x7FFFFFFFFFFFFFFFll));
    } else if (a == "--account") {
      std::string s = value();
      tdw::DataServerAccount acc;
      if (s.size() > 8 && s.compare(s.size() - 8, 8, ":blocked") == 0) {
        acc.blocked = true;
        s.resize(s.size() - 8);
      }
      const auto colon = s.find(':');
      if (colon == std::string::npos || colon == 0) {
        std::cerr << "tdw-dataserver: --account wants USER:KEY\n";
        return 2;
      }
      acc.userName = s.substr(0, colon);
      acc.userKey = s.substr(colon + 1);
      o.accounts.push_back(std::move(acc));
    } else if (a == "--rate") {
      o.rateSeconds = static_cast<int>(num(1, 86400));
    } else if (a == "--message") {
      o.message = value();
    } else if (a == "--land") {
      o.landFile = value();
    } else if (a == "--no-land") {
      o.useLand = false;
    } else if (a == "--ports") {
      o.portsFile = value();
    } else if (a == "--update-folder") {
      o.updateFolder = value();
    } else if (a == "--update-key") {
      std::string why;
      o.updateSigningKeyHex = tdw::readUpdateSigningKey(value(), &why);
      if (o.updateSigningKeyHex.empty()) {
        std::cerr << "tdw-dataserver: --update-key: " << why << "\n";
        return 2;
      }
    } else if (a == "--tile-source") {
      o.tileSource = value();
    } else if (a == "--live-period") {
      o.livePeriodMs = static_cast<int>(num(0, 3600000));
    } else {
      std::cerr << "tdw-dataserver: unknown option " << a << "\n";
      usage(std::cerr);
      return 2;
    }
  }
  // A folder that is not there would serve empty update lists, which a launcher takes for "up to date".
  if (!o.updateFolder.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(o.updateFolder, ec)) {
      std::cerr << "tdw-dataserver: the update folder " << o.updateFolder.string() << " does not exist\n";
      return 2;
    }
  }
  // The signals that stop the server are blocked before its threads start (they inherit the mask) and
  // taken by the main thread alone, so that none of them is lost on a worker thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  tdw::DataServer server(o);
  // Without a key (given, or the one beside the program) the lists go out unsigned, and no program installs
  // them: say so once.
  if (server.options().updateSigningKeyHex.empty())
    std::cerr << "tdw-dataserver: no update signing key (--update-key FILE): update lists are not signed\n";
  if (!server.start()) {
    std::cerr << "tdw-dataserver: " << server.errorText() << "\n";
    return 1;
  }
  std::cout << "tdw-dataserver: " << o.vesselCount << " vessels, HTTP on " << server.hostPort() << ", UDP port "
            << server.udpPort() << std::endl;
  const std::size_t ports = server.withSimulation([](tdw::Simulation& sim) { return sim.ports().size(); });
  if (!o.useLand) {
    std::cout << "tdw-dataserver: no land mask (--no-land); " << ports << " ports" << std::endl;
  } else if (server.landFile().empty()) {
    if (o.landFile.empty())
      std::cerr << "tdw-dataserver: no land file (land-10m.json) beside the program; vessels may lie on land\n";
    else
      std::cerr << "tdw-dataserver: cannot read the land file " << o.landFile.string() << "; vessels may lie on land\n";
  } else {
    std::cout << "tdw-dataserver: land from " << server.landFile().string() << "; " << ports << " ports" << std::endl;
    if (const double river = server.riverMiles(); river > 0)
      std::cout << "tdw-dataserver: inland craft on " << static_cast<long>(river) << " miles of fairway" << std::endl;
  }
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.stop();
  return 0;
}
