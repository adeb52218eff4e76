#include "commands/name_compare.h"
