// kelvane-test-pg: starts and stops the throwaway PostgreSQL server that CTest's fixture gives
// the PostgreSQL tests. "start FOLDER" initdb's and starts it, "stop FOLDER" stops it and removes
// the folder. With KELVANE_TEST_PG set the tests use that server and both do nothing.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "support/postgres/TestPostgresCluster.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kelvane-test-pg start|stop FOLDER\n";
        return 2;
    }
    if (const char* given = std::getenv("KELVANE_TEST_PG"); given && *given) return 0;
    const std::string command = argv[1], folder = argv[2];
    try {
        if (command == "start") {
            TestPostgresCluster cluster(folder);
            cluster.Detach();
            std::cout << cluster.ConnectionText() << std::endl;
            return 0;
        }
        if (command == "stop") {
            TestPostgresCluster::StopFolder(folder);
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "kelvane-test-pg: " << e.what() << std::endl;
        return 1;
    }
    std::cerr << "kelvane-test-pg: unknown command " << command << "\n";
    return 2;
}
