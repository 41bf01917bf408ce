#include "server/server_options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <thread>

#include "replay/replay_file.h"
#include "server/sql/pg_connection.h"

namespace {

bool ParseBoundedInt(std::string_view text, int low, int high, int& value) {
    int parsed = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (ec != std::errc() || ptr != end || text.empty() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

}  // namespace

int CoreCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// MUNCHET_DATA_FROM_BIN is set by the install rules, which put both; a path
// from the prefix would miss when the package is made for another prefix.
std::string InstalledPlayFiles() {
    std::error_code code;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", code);
    if (code) return {};
    return (executable.parent_path() / MUNCHET_DATA_FROM_BIN / "web").lexically_normal().string();
}

bool ParseListenAddress(std::string_view text, std::string& host, int& port) {
    std::string_view hostPart;
    std::string_view portPart;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        hostPart = text.substr(1, close - 1);
        portPart = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return false;
        hostPart = text.substr(0, colon);
        portPart = text.substr(colon + 1);
        // An unbracketed IPv6 address would be ambiguous.
        if (hostPart.find(':') != std::string_view::npos) return false;
    }
    if (hostPart.empty() || !ParseBoundedInt(portPart, 0, 65535, port)) return false;
    host = std::string(hostPart);
    return true;
}

bool ParseServerOptions(const std::vector<std::string_view>& args, ServerOptions& options,
                        std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--trust-proxy") {
            options.trustProxy = true;
            continue;
        }
        if (arg == "--require-replay") {
            options.requireReplay = true;
            continue;
        }
        const bool takesValue =
            arg == "--listen" || arg == "--db" || arg == "--rate-limit" || arg == "--threads" ||
            arg == "--timeout" || arg == "--port-file" || arg == "--max-connections" ||
            arg == "--max-per-client" || arg == "--max-request-bytes" || arg == "--db-timeout" ||
            arg == "--import-sqlite" || arg == "--max-replay-bytes" || arg == "--max-replay-frames" ||
            arg == "--verify-cpu-ms" || arg == "--verify-queue" || arg == "--verify-threads" ||
            arg == "--admin-listen" || arg == "--admin-port-file" || arg == "--tls-cert" ||
            arg == "--tls-key" || arg == "--name-blocklist" || arg == "--verify-client-cpu-ms" ||
            arg == "--min-upload-rate" || arg == "--play-files";
        if (!takesValue) {
            error = "unknown option: " + std::string(arg);
            return false;
        }
        if (i + 1 >= args.size()) {
            error = std::string(arg) + " needs a value";
            return false;
        }
        const std::string_view value = args[++i];
        bool ok = true;
        if (arg == "--listen") {
            ok = ParseListenAddress(value, options.host, options.port);
        } else if (arg == "--db") {
            ok = !value.empty();
            options.dbPath = value;
        } else if (arg == "--rate-limit") {
            ok = ParseBoundedInt(value, 0, 1000000, options.rateLimit);
        } else if (arg == "--threads") {
            ok = ParseBoundedInt(value, 1, 256, options.threads);
        } else if (arg == "--timeout") {
            ok = ParseBoundedInt(value, 1, 3600, options.timeoutSeconds);
        } else if (arg == "--max-connections") {
            ok = ParseBoundedInt(value, 1, 1000000, options.maxConnections);
        } else if (arg == "--max-per-client") {
            ok = ParseBoundedInt(value, 0, 1000000, options.maxPerClient);
        } else if (arg == "--max-request-bytes") {
            ok = ParseBoundedInt(value, 1024, 1 << 20, options.maxRequestBytes);
        } else if (arg == "--db-timeout") {
            ok = ParseBoundedInt(value, 1, 600, options.dbTimeoutSeconds);
        } else if (arg == "--max-replay-bytes") {
            ok = ParseBoundedInt(value, 4096, 256 << 20, options.maxReplayBytes);
        } else if (arg == "--max-replay-frames") {
            ok = ParseBoundedInt(value, 1, static_cast<int>(MaxReplayFrames), options.maxReplayFrames);
        } else if (arg == "--verify-cpu-ms") {
            ok = ParseBoundedInt(value, 100, 600000, options.verifyCpuMs);
        } else if (arg == "--verify-queue") {
            ok = ParseBoundedInt(value, 1, 1024, options.verifyQueue);
        } else if (arg == "--verify-threads") {
            ok = ParseBoundedInt(value, 1, 256, options.verifyThreads);
        } else if (arg == "--verify-client-cpu-ms") {
            ok = ParseBoundedInt(value, 0, 3600000, options.verifyClientCpuMs);
        } else if (arg == "--min-upload-rate") {
            ok = ParseBoundedInt(value, 64, 1 << 30, options.minUploadRate);
        } else if (arg == "--import-sqlite") {
            ok = !value.empty();
            options.importSqlite = value;
        } else if (arg == "--admin-listen") {
            ok = ParseListenAddress(value, options.adminHost, options.adminPort);
        } else if (arg == "--admin-port-file") {
            ok = !value.empty();
            options.adminPortFile = value;
        } else if (arg == "--tls-cert") {
            ok = !value.empty();
            options.tlsCert = value;
        } else if (arg == "--tls-key") {
            ok = !value.empty();
            options.tlsKey = value;
        } else if (arg == "--name-blocklist") {
            ok = !value.empty();
            options.nameBlocklist = value;
        } else if (arg == "--play-files") {
            options.playFiles = value;  // empty: none
        } else if (arg == "--port-file") {
            ok = !value.empty();
            options.portFile = value;
        }
        if (!ok) {
            error = "bad value for " + std::string(arg) + ": " + std::string(value);
            return false;
        }
    }
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        error = "HTTPS needs both --tls-cert and --tls-key";
        return false;
    }
    if (!options.importSqlite.empty() && !IsPostgresUri(options.dbPath)) {
        error = "--import-sqlite copies into PostgreSQL: give --db postgresql://...";
        return false;
    }
    return true;
}

std::string ServerUsage() {
    return "usage: munchet-scores [options]\n"
           "       munchet-scores admin [--db PATH|URI] COMMAND ... (admin --help)\n"
           "Serves the Munchet Fast Prototype highscore table over HTTP.\n"
           "\n"
           "  --listen HOST:PORT   address to listen on (default 127.0.0.1:8642;\n"
           "                       [::1]:8642 for IPv6; port 0 picks a free port)\n"
           "  --db PATH|URI        SQLite database file (default munchet-scores.db in the\n"
           "                       working directory; created if absent), or a PostgreSQL\n"
           "                       database: postgresql://user:password@host:port/dbname\n"
           "  --db-timeout SECONDS PostgreSQL: time to connect, and for each command\n"
           "                       (default 5)\n"
           "  --import-sqlite PATH copy the rows of the SQLite file PATH into the empty\n"
           "                       PostgreSQL table of --db, then exit\n"
           "  --rate-limit N       submissions per minute per client address, an IPv6\n"
           "                       /64 counting as one (default 30; 0 turns it off)\n"
           "  --trust-proxy        take the client address from X-Forwarded-For (only behind\n"
           "                       a reverse proxy that sets it)\n"
           "  --threads N          threads serving connections (default 8)\n"
           "  --timeout SECONDS    time a client has to send its request line after\n"
           "                       connecting, then the rest of it, and to take a reply\n"
           "                       (default 5)\n"
           "  --max-connections N  connections open at once; more are closed at once\n"
           "                       (default 4000; lowered to fit the open-file limit)\n"
           "  --max-per-client N   connections open at once from one address or IPv6 /64\n"
           "                       (default 32; 0: no bound; not with --trust-proxy)\n"
           "  --max-request-bytes N  largest request line and headers (default 8192)\n"
           "  --max-replay-bytes N largest replay taken by replay.php; a larger one gets\n"
           "                       413 unread (default 4194304)\n"
           "  --max-replay-frames N  longest game taken, in frames of 10 ms (default\n"
           "                       360000: one hour)\n"
           "  --verify-cpu-ms MS   CPU time to play one replay again (default 10000)\n"
           "  --verify-queue N     replays waiting for the verifier; more get 503 at once\n"
           "                       (default 8)\n"
           "  --verify-threads N   threads playing replays again, each on a core of its\n"
           "                       own (default: one per core)\n"
           "  --verify-client-cpu-ms MS  CPU time one address's replays (an IPv6 /64's)\n"
           "                       may take a minute; past it its replays get 429\n"
           "                       (default 30000; 0: no bound)\n"
           "  --min-upload-rate BYTES  slowest rate a replay may be sent at: its body is\n"
           "                       given --timeout plus a second per this many bytes\n"
           "                       (default 16384)\n"
           "  --require-replay     view.php and the web page show only rows a replay\n"
           "                       verified\n"
           "  --name-blocklist PATH  refuse (400) names holding a word of the file PATH, one\n"
           "                       a line, compared without case or look-alikes (0 for o);\n"
           "                       read again when it changes\n"
           "  --play-files DIR     serve the game built for the browser at /play/ from the\n"
           "                       files of DIR, read once at start-up, and link to it from\n"
           "                       the web page (default: share/munchet/web of the\n"
           "                       installation; a missing folder, or \"\", serves none)\n"
           "  --port-file PATH     write the bound port to PATH once listening\n"
           "  --admin-listen HOST:PORT  serve /healthz, /readyz and /metrics (Prometheus)\n"
           "                       there, apart from the public port (off by default;\n"
           "                       keep it on loopback or a private network)\n"
           "  --admin-port-file PATH  write the admin listener's bound port to PATH\n"
           "  --tls-cert PATH      serve HTTPS with the PEM certificate chain in PATH\n"
           "                       (the server's certificate first); needs --tls-key\n"
           "  --tls-key PATH       the certificate's unencrypted PEM private key; both\n"
           "                       files are read again on SIGHUP, for new connections\n"
           "  --help               show this text\n";
}
