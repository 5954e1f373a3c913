// A real PostgreSQL 15 server for the store's tests: made with initdb in a
// temporary folder, run as an unprivileged user (nobody when the tests run
// as root), listening only on a Unix socket in that folder. One server per
// test process, started at the first use and stopped when the process ends;
// each test gets a fresh database.
#pragma once

#include <string>

class TestPostgres {
public:
    static TestPostgres& Get();
    ~TestPostgres();

    // The URI of a new, empty database.
    std::string NewDatabase();
    // Stops the server at once, as a crash would (no clean shut-down).
    void Kill();
    void Start();

private:
    TestPostgres();
    void Run(const std::string& command, bool asServerUser = true);

    std::string FDir, FBin, FAs;
    int FDatabases = 0;
    bool FRunning = false;
};
