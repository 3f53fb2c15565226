#pragma once
// Pieces of the expressions several readers build on (placeholders as
// core/text_patterns.hpp expands them).

// Key words of Authorization and its kin in a key, the separator ("=", ":"
// or PHP's "=>") with white space around it.
#define VESTRANO_KEY(words) "([\"']?[a-z0-9_.:-]*(?:" words ")[a-z0-9_.-]*[\"']?)[{S}]*(?:=>|[:=])[{S}]*"
// A quoted text up to its closing quote (a quote after a backslash does not
// close it), on one line.
#define VESTRANO_QUOTED(q) q "((?:[^" q "\\\\\\n]|\\\\.)*)" q
// One character of an unquoted value: not white space, a quote, "&", ",", "}"
// or "<", and a backslash only where it starts no JSON escape.
#define VESTRANO_VCHAR "(?:[^{S}\"'&,}<\\\\]|\\\\[^{S}\"'\\\\/bfnrtu])"
// An unquoted value: commas between its characters belong to it.
#define VESTRANO_PLAIN VESTRANO_VCHAR "+(?:,+" VESTRANO_VCHAR "+)*"
// Parameters of an HTTP authentication scheme (Digest's username="…",
// response="…").
#define VESTRANO_PARAM "[a-z0-9_-]+=(?:\"(?:[^\"\\\\\\n]|\\\\.)*\"|[^{S},\"]*)"
#define VESTRANO_PARAMS VESTRANO_PARAM "(?:[ \\t]*,[ \\t]*" VESTRANO_PARAM ")*"
// A JSON string's content.
#define VESTRANO_JSON_TEXT "((?:[^\"\\\\\\n]|\\\\.)*)"
