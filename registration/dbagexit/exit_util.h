// Small routines of the database agents' installation exit.
#pragma once

// 0 when both are null; 1 when exactly one is; else the difference of the first pair of
// lower-cased characters that differ (0 when the texts are equal apart from case).
int coll_strcasecmp(const char* a, const char* b);
