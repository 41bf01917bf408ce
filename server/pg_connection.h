// One libpq connection to PostgreSQL on which every step is bounded in time:
// connecting, sending a command and waiting for all of its results. A server
// that stops answering (frozen, cut off by the network) costs at most the
// time-out, never a thread stuck in a blocking read. A lost connection is
// dropped and made again on a later call, no sooner than a backoff that
// doubles with each failed attempt, so a database that is down is asked
// a few times a second at most while every call in between fails at once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

// Owns one result.
using PgResult = std::unique_ptr<pg_result, void (*)(pg_result*)>;

// Settings every connection of a store shares.
struct PgSettings {
    std::string uri;  // a libpq connection URI: postgresql://user:password@host:port/dbname?param=value
    std::chrono::milliseconds timeout{5000};    // for connecting, and for each command's round trip
    std::chrono::milliseconds firstRetry{250};  // backoff after the first failed attempt, doubling...
    std::chrono::milliseconds lastRetry{4000};  // ...up to this
};

// True when text names a PostgreSQL database rather than an SQLite file.
bool IsPostgresUri(std::string_view text);

// The URI without its password, for logs and messages; the URI itself when it
// cannot be parsed (then it holds no password libpq could use either).
std::string RedactPostgresUri(const std::string& uri);

// Not thread-safe: its owner serialises calls. Not copyable.
class PgConnection {
public:
    using Clock = std::chrono::steady_clock;
    // Runs on every new connection before it is used (session settings);
    // false with a message drops the connection.
    using Prepare = std::function<bool(PgConnection&, std::string& error)>;

    PgConnection(PgSettings settings, Prepare prepare);
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    ~PgConnection();

    // Connected and prepared, connecting now when there is no connection and
    // the backoff has passed. False with a message otherwise.
    bool Ensure(std::string& error);

    // Connects at once, whatever the backoff (at start).
    bool Connect(std::string& error);

    void Disconnect();
    bool Connected() const { return connection != nullptr; }

    // Runs sql, which may hold several commands when params is empty, with
    // text parameters $1... (nullptr: NULL), and collects every result. False
    // with a message when a command fails, the connection breaks or the time
    // is up; in the last two cases the connection is dropped, and in all of
    // them an open transaction is rolled back or gone.
    bool Run(const std::string& sql, std::span<const char* const> params, std::vector<PgResult>& results,
             std::string& error);
    bool Run(const std::string& sql, std::string& error);

    // The first row's first column of a single command's result.
    bool Value(const std::string& sql, std::span<const char* const> params, std::string& value,
               std::string& error);

private:
    bool WaitFor(short events, Clock::time_point deadline, std::string& error);
    bool Collect(Clock::time_point deadline, std::vector<PgResult>& results, std::string& error);
    void Failed(std::string& error, std::string_view what);

    PgSettings settings;
    Prepare prepare;
    pg_conn* connection = nullptr;
    Clock::time_point nextAttempt{};
    std::chrono::milliseconds backoff{0};
    std::string lastFailure;  // why the last attempt to connect failed
};
