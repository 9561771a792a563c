// Restoring the settings from before one change: the server's preview of
// that restore first (what it sends, what it does to connected clients,
// the lines that change, what it cannot bring back), then the restore once
// the administrator confirms.

import * as api from './api.js';
import { element, paragraph } from './dom.js';
import { disrupts, impactContent } from './preview-view.js';
import { changeItems, isShareEntry, labelOf, shareChangeItems } from './history-format.js';
import * as messages from './messages.js';
import { clientsOrUnknown } from './clients-now.js';

const kNotRestoredLabels = {
  guest_password: 'Guest account password',
  other: 'Other parameters of the share',
};

function notRestoredNotes(notRestored) {
  if (notRestored.length === 0) return [];
  return [
    element('h3', {}, 'Not brought back'),
    element('ul', { className: 'not-restored' }, ...notRestored.map((item) => element('li', {},
      element('strong', {}, kNotRestoredLabels[item.key] ?? labelOf(item.key)),
      ': ', item.reason))),
  ];
}

function planContent(plan, clientsNow, share) {
  const preview = plan.preview;
  if (!preview.reply.success) {
    return [element('p', { className: 'message' },
      `The appliance would refuse this restore (error ${preview.reply.error.code}).`)];
  }
  return [
    element('h3', {}, 'You bring back'),
    share ? shareChangeItems(plan.changes) : changeItems(plan.changes),
    ...notRestoredNotes(plan.not_restored),
    ...impactContent(preview, clientsNow),
  ];
}

export async function restoreEntry(entry, { dialog, status, setBusy, done, returnFocus }) {
  const opener = document.activeElement;
  setBusy(true);
  status(`Asking the appliance what restoring change #${entry.id} does…`, 'progress');
  try {
    const plan = await api.previewRestore(entry.id);
    if (plan.changes.length === 0) {
      await dialog.ask(`Nothing to restore for change #${entry.id}`,
        [paragraph('The settings are already as they were before this change.'),
          ...notRestoredNotes(plan.not_restored)], null);
      status('Nothing was restored: the settings are already as they were.', '');
      return;
    }
    status('Waiting for your confirmation…', 'progress');
    const refused = !plan.preview.reply.success;
    const clientsNow = await clientsOrUnknown();
    const share = isShareEntry(entry);
    const question = share ? `Restore the share as it was before change #${entry.id}?`
      : `Restore the settings from before change #${entry.id}?`;
    const confirmed = await dialog.ask(question,
      planContent(plan, clientsNow, share), refused ? null : 'Restore', { cautious: disrupts(plan.preview) });
    if (!confirmed) {
      status('Nothing was restored.', '');
      return;
    }
    dialog.working('Restoring the settings…');
    status('Restoring the settings…', 'progress');
    const result = await api.restore(entry.id);
    dialog.close();
    if (result.reply && result.reply.success) {
      status(`The settings from before change #${entry.id} are back.`, 'success');
    } else {
      const code = result.reply && result.reply.error ? result.reply.error.code : 0;
      status(code === messages.kCodeInvalid ? messages.kRefusedUnknownField
        : `${messages.kNotApplied} ${messages.kSeeLog}`, 'error');
    }
    await done();
  } catch (error) {
    dialog.close();
    if (error instanceof api.SessionExpired) return;
    status(error.status === 503 ? `The history is unavailable: ${error.reason}.`
      : messages.hostRefusal(error), 'error');
  } finally {
    setBusy(false);
    returnFocus(opener);
  }
}
