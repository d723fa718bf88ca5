// What a harness that runs the library in-process, one run after another,
// uses in place of the process's own standard output. A program that runs
// once needs none of it.
#pragma once

#include <cstdio>

// Makes stream stand for standard output: -help and -version answer on it,
// and pm_finish closes it when no image went elsewhere. A stream that
// pm_finish closed is gone; a harness gives a new one before the next run.
// nullptr returns to stdout.
void pm_setstandardoutput(std::FILE* stream);

// The stream that stands for standard output.
std::FILE* pm_standardoutput();
