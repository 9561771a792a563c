// One modal dialog that asks before something happens and shows progress
// while it runs. Escape or Cancel answers no; nothing closes it while busy.

import { byId } from './dom.js';

export class ConfirmDialog {
  constructor(dialog) {
    this.dialog = dialog;
    this.title = byId('dialog-title');
    this.body = byId('dialog-body');
    this.progress = byId('dialog-progress');
    this.progressText = byId('dialog-progress-text');
    this.actions = byId('dialog-actions');
    this.confirmButton = byId('dialog-confirm');
    this.cancelButton = byId('dialog-cancel');
    this.answer = null;
    this.busy = false;
    this.confirmButton.addEventListener('click', () => this.settle(true));
    this.cancelButton.addEventListener('click', () => this.settle(false));
    dialog.addEventListener('cancel', (event) => {
      event.preventDefault();
      if (!this.busy) this.settle(false);
    });
  }

  // Resolves to true when the administrator confirms. Without a confirm
  // label the dialog only informs (a refusal) and offers Close. A
  // `cautious` question (the change disconnects clients or restarts a
  // service) starts on Cancel, so that Enter alone never confirms it.
  ask(title, content, confirmLabel, { cautious = false } = {}) {
    this.title.textContent = title;
    this.body.replaceChildren(...content);
    this.confirmButton.hidden = !confirmLabel;
    this.confirmButton.textContent = confirmLabel || '';
    this.cancelButton.textContent = confirmLabel ? 'Cancel' : 'Close';
    this.actions.hidden = false;
    this.progress.hidden = true;
    this.busy = false;
    if (!this.dialog.open) this.dialog.showModal();
    (confirmLabel && !cautious ? this.confirmButton : this.cancelButton).focus();
    return new Promise((resolve) => { this.answer = resolve; });
  }

  settle(confirmed) {
    const answer = this.answer;
    this.answer = null;
    if (!confirmed && this.dialog.open) this.dialog.close();
    if (answer) answer(confirmed);
  }

  working(text) {
    this.busy = true;
    this.actions.hidden = true;
    this.progressText.textContent = text;
    this.progress.hidden = false;
    this.progress.focus();
  }

  // A question still open when the dialog closes is answered no, so that
  // nothing waits on it for ever.
  close() {
    this.busy = false;
    if (this.dialog.open) this.dialog.close();
    this.settle(false);
  }
}
