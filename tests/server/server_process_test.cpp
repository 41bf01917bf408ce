// Runs the real munchet-scores executable: what is acknowledged must survive
// kill -9 under load, a signal must stop it cleanly, and a database it cannot
// trust must keep it from starting.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <set>

#include "tests/server/test_database.h"

namespace {

using namespace std::chrono_literals;

struct ServerProcessTest : testing::Test {
    ScratchDir dir;
    std::string db = dir.File("scores.db");
    std::string portFile = dir.File("port");
    std::string log = dir.File("stderr.log");

    std::vector<std::string> Args() {
        std::filesystem::remove(portFile);
        return {"--listen", "127.0.0.1:0", "--db", db, "--port-file", portFile, "--rate-limit", "0"};
    }
    std::unique_ptr<ServerProcess> Run(const std::vector<std::string>& args) {
        return std::make_unique<ServerProcess>(MUNCHET_SCORES_BINARY, args, log);
    }
};

// Level 1 (bonus 10000), m munchets, no food; the name tells the client thread.
std::string Query(int thread, int m) {
    return "name=t" + std::to_string(thread) + "&score=" + std::to_string(10000 + 100 * m) +
           "&level=1&munchets=" + std::to_string(m) + "&food=0";
}

// What depends on the store, run on each.
struct ServerProcessOnEachStore : ServerProcessTest, testing::WithParamInterface<StoreKind> {
    TestDatabase database{GetParam()};

    void SetUp() override {
        ASSERT_EQ(database.Problem(), "");
        db = database.Location();
    }
};

MUNCHET_ON_BOTH_STORES(ServerProcessOnEachStore);

TEST_P(ServerProcessOnEachStore, AcknowledgedRowsSurviveKillNineUnderLoad) {
    auto server = Run(Args());
    ASSERT_TRUE(server->WaitForPort(portFile)) << ReadFile(log);
    constexpr int clients = 16;
    std::vector<std::vector<int>> acknowledged(clients);
    std::atomic<int> total{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            // Each thread's munchets are its own: t * 100000 + 1, + 2, ...
            for (int i = 1; i < 100000; ++i) {
                const int m = t * 100000 + i;
                const RawReply reply = RawGet(server->port, AddTarget(Query(t, m)));
                if (reply.status == 0) return;  // the server is gone
                if (reply.status == 200) {
                    acknowledged[t].push_back(m);
                    ++total;
                }
            }
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (total < 300 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(kill(server->pid, SIGKILL), 0);  // in the middle of commits
    ASSERT_TRUE(WIFSIGNALED(server->Wait()));
    for (std::thread& t : threads) t.join();
    ASSERT_GE(total, 300);

    if (GetParam() == StoreKind::sqlite) {
        EXPECT_EQ(database.Query("PRAGMA integrity_check"), (SqlRows{{"ok"}}));
    }
    std::set<int> stored;
    for (const std::vector<std::string>& row :
         database.Query("SELECT name, score, level, munchets, food, client FROM scores")) {
        const int m = std::stoi(row[3]);
        // Every stored row is whole: all its columns belong together.
        EXPECT_EQ(row,
                  (std::vector<std::string>{"t" + std::to_string(m / 100000), std::to_string(10000 + 100 * m),
                                            "1", row[3], "0", "127.0.0.1"}));
        EXPECT_TRUE(stored.insert(m).second) << "stored twice: " << m;
    }
    int lost = 0;
    for (const std::vector<int>& rows : acknowledged)
        for (const int m : rows) lost += stored.count(m) == 0 ? 1 : 0;
    EXPECT_EQ(lost, 0) << "of " << total << " acknowledged";
}

TEST_F(ServerProcessTest, StopsCleanlyOnSigtermAndSigint) {
    for (const int signal : {SIGTERM, SIGINT}) {
        auto server = Run(Args());
        ASSERT_TRUE(server->WaitForPort(portFile)) << ReadFile(log);
        ASSERT_EQ(RawGet(server->port, AddTarget(Query(1, 1))).status, 200);
        // An idle connection must not keep the server from stopping.
        LoopbackSocket idle(server->port);
        ASSERT_EQ(kill(server->pid, signal), 0);
        const int status = server->Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // A clean close checkpoints the log into the database file.
        EXPECT_FALSE(std::filesystem::exists(db + "-wal"));
    }
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("listening on 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find(" 127.0.0.1 GET /hosted/vlkn/scores/pr/add.php 200 "), std::string::npos) << text;
    EXPECT_NE(text.find("shutting down"), std::string::npos) << text;
    EXPECT_NE(text.find("stored 1 rows in 1 commits"), std::string::npos) << text;
}

TEST_F(ServerProcessTest, ExplainsBadUsage) {
    auto help = Run({"--help"});
    int status = help->Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto unknown = Run({"--bogus"});
    status = unknown->Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_NE(ReadFile(log).find("unknown option: --bogus"), std::string::npos);
}

TEST_F(ServerProcessTest, RefusesToStartOnADatabaseItCannotTrust) {
    const std::string corrupt = dir.File("corrupt.db");
    MakeCorruptScoreDatabase(corrupt);
    const std::string foreign = dir.File("foreign.db");
    ASSERT_EQ(ExecuteOutside(foreign, "CREATE TABLE invoices (id INTEGER)"), "");
    // Nothing listens on a port we just held and let go.
    const int closedPort = FreeLoopbackPort();
    const std::string unreachable =
        "postgresql://munchet:secret@127.0.0.1:" + std::to_string(closedPort) + "/scores";
    for (const auto& [path, reason] : {std::pair{dir.File("missing/dir/x.db"), "cannot open"},
                                       std::pair{corrupt, "failed SQLite's quick_check"},
                                       std::pair{foreign, "holds tables of another program (invoices)"},
                                       std::pair{unreachable, "Connection refused"}}) {
        std::filesystem::remove(log);
        auto server = Run({"--listen", "127.0.0.1:0", "--db", path, "--port-file", portFile});
        const int status = server->Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << path;
        EXPECT_NE(ReadFile(log).find(reason), std::string::npos) << ReadFile(log);
        EXPECT_EQ(ReadFile(log).find("secret"), std::string::npos) << "a password is never shown";
        EXPECT_FALSE(std::filesystem::exists(portFile)) << "never listened";
    }
}

}  // namespace
