// Normalisers of the report's date and time parameters.
// makegmtdate turns "dd/mm/yyyy" into the day text "dd Mon yyyy" that the log scan
// compares against; makegmttime passes a five-character "hh:mm" through.  Anything else
// falls back to the current local date or time.  Each returns a static 80-byte buffer.
#pragma once

const char *makegmtdate(const char *ptdate);
const char *makegmttime(const char *pttime);
