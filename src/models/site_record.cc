/*
 * Gives the site record shared across the program its single definition.
 */
#include "models/site_record.h"

site_record c1{};
