#include "run/conversion_run.h"

int main() { return kromatix::RunConversion(); }
