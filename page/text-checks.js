// The plain checks of a text before it is sent: the appliance keeps each text
// on one line of a configuration file, in at most 1,023 bytes.

const kMaxTextBytes = 1023;
const kEncoder = new TextEncoder();

// Returns the reason the text cannot be saved, or '' when it may be sent.
export function textProblem(key, text) {
  if (key === 'workgroup' && text === '') return 'The workgroup cannot be empty.';
  if (/[\r\n]/.test(text)) return 'The text must stay on one line.';
  const bytes = kEncoder.encode(text).length;
  if (bytes > kMaxTextBytes) {
    return `The text is too long: ${bytes} bytes, at most ${kMaxTextBytes}.`;
  }
  return '';
}
