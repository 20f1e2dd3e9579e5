// Runs a piece of code in a forked child and collects what it wrote to standard output and
// its exit status; for behaviour that ends the process (fatal messages, out of memory).
#pragma once

#include <functional>
#include <string>

struct ChildResult {
  int status = -1;     // exit status, or 128 + signal
  std::string output;  // everything the child wrote to standard output
};

ChildResult runInChild(const std::function<void()>& body);
