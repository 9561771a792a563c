// Cleaning Samba's caches: asked first, since the file service pauses.

import * as api from './api.js';
import { paragraph } from './dom.js';
import * as messages from './messages.js';

const kPauseWarning =
  'The file service pauses for a moment while Samba\'s caches are cleared: connected clients may see a short delay. Settings and shared files are not touched.';

export async function cleanCache({ dialog, status, setBusy }) {
  if (!(await dialog.ask('Clean the cache?', [paragraph(kPauseWarning)], 'Clean cache'))) {
    status('The cache was not cleaned.', '');
    return;
  }
  setBusy(true);
  dialog.working('Cleaning the cache…');
  status('Cleaning the cache…', 'progress');
  try {
    const reply = await api.call('clean_cache', {});
    dialog.close();
    if (reply.success) status('The cache was cleaned. The file service is running again.', 'success');
    else status(`The cache was not cleaned. ${messages.kNotApplied} ${messages.kSeeLog}`, 'error');
  } catch (error) {
    dialog.close();
    if (!(error instanceof api.SessionExpired)) status(messages.hostRefusal(error), 'error');
  } finally {
    setBusy(false);
  }
}
