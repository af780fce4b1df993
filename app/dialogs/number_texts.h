// Numbers shown for editing and reading: as "%g" writes them, but never
// losing the digits that tell them apart.
#pragma once
#include <string>
#include <vector>

// Each number as the short decimal it stands for: at most 15 significant
// digits, so that a value within rounding noise of a short decimal shows
// as that decimal (0.30000000000000004 as "0.3"); numbers of the group that
// differ yet would read alike keep the digits that tell them apart (up to
// 17, reading back as the same double). When "%g" would lose digits of any
// number of the group, the numbers below 1e17 show their integer part in
// full, so that 1765000000 and 1765000020 read "1765000000" and
// "1765000020", not "1.765e+09" beside "1.76500002e+09". Groups that "%g"
// shows exactly keep its texts.
std::vector<std::string> DistinctNumberTexts(const std::vector<double>& values);
// The same for one number.
std::string DistinctNumberText(double value);
