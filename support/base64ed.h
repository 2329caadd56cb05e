#pragma once

// Base64 in this system's own variant: every 6-bit group of value 0 is written "=",
// wherever it stands; the decoder reads "=" as 0 anywhere, so it also takes the
// standard form. Neither writes a terminating NUL: the caller passes a zero-filled
// buffer. Input and output may be the same buffer.

// Returns the length of the NUL-terminated text in out after encoding.
int base64_encode(const char* text, int length, char* out);
// Returns the length of the NUL-terminated text in out after decoding.
int base64_decode(const char* text, int length, char* out);

// The senders' bound: a field's text is cut to this many bytes before it is encoded
// in place in a 128-byte field.
inline constexpr int kBase64FieldText = 93;
