// The checks of a text before it is sent, as far as the key's description
// states its limits: not blank, no line break, at most so many bytes. The
// rest of what a text must be (no backslash at its end, for one) is the
// appliance's to refuse.

const kEncoder = new TextEncoder();

// Returns the reason the text cannot be saved, or '' when it may be sent.
export function textProblem(key, text) {
  if (key.not_blank && /^[ \t\v\f]*$/.test(text)) return `The ${key.label.toLowerCase()} cannot be empty.`;
  if (key.one_line && /[\r\n]/.test(text)) return 'The text must stay on one line.';
  const bytes = kEncoder.encode(text).length;
  if (key.max_bytes && bytes > key.max_bytes) {
    return `The text is too long: ${bytes} bytes, at most ${key.max_bytes}.`;
  }
  return '';
}
