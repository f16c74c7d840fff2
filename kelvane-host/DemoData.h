#pragma once
// The demo data set: four gas fields, units of several years, reserves, an earlier split.
#include "database/ReservesDatabase.h"

// Fills a database that has the schema with the demo data set, in one transaction.
void LoadDemoData(ReservesDatabase& db);
