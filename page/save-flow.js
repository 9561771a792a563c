// Saving: the plain checks, the preview of that very set, the administrator's
// answer, the set itself and the reload of what the appliance now holds.

import * as api from './api.js';
import { describedKey } from './description.js';
import { textProblem } from './text-checks.js';
import { previewContent } from './preview-view.js';
import { paragraph } from './dom.js';
import * as messages from './messages.js';

export class SaveFlow {
  constructor({ form, dialog, status, reload, setBusy }) {
    this.form = form;
    this.dialog = dialog;
    this.status = status;
    this.reload = reload;
    this.setBusy = setBusy;
    this.running = false;
  }

  // The first text that may not be sent, shown at its field.
  plainCheck(changed) {
    for (const [key, value] of Object.entries(changed)) {
      if (typeof value !== 'string') continue;
      const problem = textProblem(describedKey(key), value);
      if (problem) {
        this.form.showError(key, problem);
        this.status(`Not saved: ${this.form.label(key)}: ${problem}`, 'error');
        return false;
      }
    }
    return true;
  }

  async save() {
    if (this.running) return;
    this.form.clearErrors();
    const changed = this.form.changes();
    if (Object.keys(changed).length === 0 || !this.plainCheck(changed)) return;
    const params = this.form.request(Object.keys(changed));
    this.running = true;
    this.setBusy(true);
    this.status('Asking the appliance what this change does…', 'progress');
    try {
      await this.previewAndSet(params, changed);
    } catch (error) {
      if (error instanceof api.SessionExpired) return;
      this.dialog.close();
      this.status(messages.hostRefusal(error), 'error');
    } finally {
      this.running = false;
      this.setBusy(false);
    }
  }

  async previewAndSet(params, changed) {
    const preview = await api.previewSet(params);
    if (!preview.reply.success) {
      await this.explainRefusal(preview.reply.error.code, changed);
      return;
    }
    this.status('Waiting for your confirmation…', 'progress');
    const content = previewContent(preview, changed, this.form.baseline);
    if (!(await this.dialog.ask('Save these changes?', content, 'Save'))) {
      this.status('Nothing was saved.', '');
      return;
    }
    this.dialog.working('Saving… a restart of the file service can take a few seconds.');
    this.status('Saving…', 'progress');
    const reply = await api.call('set', params);
    this.dialog.close();
    if (reply.success) {
      const impact = preview.clients === 'disconnected'
        ? 'The file service was restarted.' : 'Connected clients stayed connected.';
      if (await this.reload()) this.status(`Saved. ${impact}`, 'success');
      else this.status(`Saved. ${impact} The settings could not be read back: reload the page.`, 'error');
    } else if (reply.error.code === messages.kCodeNotApplied) {
      // Settings written before the failure stay written: show what is there now.
      await this.reload();
      this.status(`${messages.kNotApplied} The page shows the settings the appliance now has.`, 'error');
    } else {
      await this.explainRefusal(reply.error.code, changed);
    }
  }

  // Does the appliance refuse this one change on its own? A preview changes
  // nothing, so asking key by key is safe.
  async refusedAlone(key, code) {
    const alone = await api.previewSet(this.form.request([key]));
    return !alone.reply.success && alone.reply.error.code === code;
  }

  async refusedKeys(changed, code) {
    const keys = Object.keys(changed);
    if (keys.length === 1) return keys;
    const refused = [];
    for (const key of keys) {
      if (await this.refusedAlone(key, code)) refused.push(key);
    }
    return refused;
  }

  async explainRefusal(code, changed) {
    this.dialog.close();
    if (code === messages.kCodeInvalid) {
      const refused = await this.refusedKeys(changed, code);
      for (const key of refused) this.form.showError(key, messages.refusedField(this.form.label(key)));
      this.status(refused.length ? `Not saved. ${messages.refusedField(this.form.label(refused[0]))}`
        : `Not saved. ${messages.kRefusedUnknownField}`, 'error');
      return;
    }
    if ('workgroup' in changed) {
      const alone = Object.keys(changed).length === 1
        || (await this.refusedAlone('workgroup', code));
      if (alone) {
        this.form.lock('workgroup', messages.kWorkgroupLocked);
        this.status('Not saved: the appliance cannot change its workgroup. Your other changes are still on the page.', 'error');
        return;
      }
    }
    await this.dialog.ask('The change cannot be applied', [paragraph(messages.kNotApplied)], '');
    this.status(`Not saved. ${messages.kNotApplied}`, 'error');
  }
}
