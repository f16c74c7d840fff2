#pragma once
// Objects a role that may create in public can plant there to stand in for the reserves
// statements' functions, operators and the dual view: each gives a wrong answer that a split
// would store (HAX as a unit ID, 500 as a number, the year 1900, an empty substring).
#include <string>
#include <vector>

struct PlantedLookAlike {
    const char* name;
    std::vector<std::string> create;  // as the owner of the database runs them
    std::vector<std::string> drop;
};

const std::vector<PlantedLookAlike>& PlantedLookAlikes();
