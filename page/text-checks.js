// The checks of a text before it is sent, as far as the key's description
// states its limits: not blank, no line break, no blank at either end, at
// most so many bytes. The
// rest of what a text must be (no backslash at its end, for one) is the
// appliance's to refuse.

const kEncoder = new TextEncoder();

// Returns the reason the text cannot be saved, or '' when it may be sent.
export function textProblem(key, text) {
  if (key.not_blank && /^[ \t\v\f]*$/.test(text)) return `The ${key.label.toLowerCase()} cannot be empty.`;
  if (key.one_line && /[\r\n]/.test(text)) return 'The text must stay on one line.';
  if (key.no_outer_blanks && /^[ \t\v\f]|[ \t\v\f]$/.test(text)) {
    return 'The text cannot begin or end with a space.';
  }
  const bytes = kEncoder.encode(text).length;
  if (key.max_bytes && bytes > key.max_bytes) {
    return `The text is too long: ${bytes} bytes, at most ${key.max_bytes}.`;
  }
  return '';
}
