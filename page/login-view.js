// The sign-in form. A refused login says why in words; the password field is
// emptied after every attempt. When the appliance asks more than the
// password (a one-time code), each prompt becomes a field of its own in
// place of the first two, typed hidden or shown as the prompt says, and the
// same Enter answers it; "Start over" goes back to the name and password.

import * as api from './api.js';
import { byId, element, say } from './dom.js';
import * as messages from './messages.js';

// A refusal after more than one step never says which answer was wrong.
const kStepsRefused = 'Signing in failed: the user name, the password or a code was wrong. Start again.';
const kStepsExpired = 'Signing in took too long or was started elsewhere. Start again.';

export class LoginView {
  constructor(onSignedIn) {
    this.form = byId('login-form');
    this.first = byId('login-first');
    this.user = byId('login-user');
    this.password = byId('login-password');
    this.stepPlace = byId('login-step');
    this.message = byId('login-message');
    this.submit = byId('login-submit');
    this.restart = byId('login-restart');
    this.onSignedIn = onSignedIn;
    this.step = null;  // the token of the step waiting for an answer
    this.answer = null;
    this.form.addEventListener('submit', (event) => {
      event.preventDefault();
      this.signIn();
    });
    this.restart.addEventListener('click', () => this.startOver(''));
  }

  open(notice) {
    this.startOver(notice || '', notice ? 'info' : '');
  }

  // Back to the name and password, `notice` shown.
  startOver(notice, tone = 'info') {
    this.step = null;
    this.answer = null;
    this.stepPlace.replaceChildren();
    this.stepPlace.hidden = true;
    this.restart.hidden = true;
    this.first.hidden = false;
    this.user.disabled = false;
    this.password.disabled = false;
    this.password.value = '';
    this.submit.textContent = 'Sign in';
    say(this.message, notice, notice ? tone : '');
    (this.user.value ? this.password : this.user).focus();
  }

  // PAM's next prompt as the one field of the form.
  showPrompt(prompt) {
    this.step = prompt.step;
    // Hidden and disabled, the first fields are neither sent nor checked.
    this.first.hidden = true;
    this.user.disabled = true;
    this.password.disabled = true;
    const id = `login-answer-${Date.now()}`;
    const notes = (prompt.messages || []).map((text) => element('p', { className: 'help' }, text));
    this.answer = element('input', {
      id,
      type: prompt.echo ? 'text' : 'password',
      autocomplete: 'one-time-code',
      autocapitalize: 'none',
      spellcheck: 'false',
    });
    const label = element('label', { for: id }, prompt.prompt.trim() || 'Answer');
    this.stepPlace.replaceChildren(...notes, label, this.answer);
    this.stepPlace.hidden = false;
    this.restart.hidden = false;
    this.submit.textContent = 'Continue';
    say(this.message, '');
    this.answer.focus();
  }

  async signIn() {
    if (this.submit.disabled) return;
    this.submit.disabled = true;
    const answering = this.step !== null;
    say(this.message, 'Signing in…', 'progress');
    try {
      const result = answering
        ? await api.answerLogin(this.step, this.answer.value)
        : await api.login(this.user.value, this.password.value);
      this.password.value = '';
      if (this.answer) this.answer.value = '';
      if (result.prompt) {
        this.showPrompt(result.prompt);
      } else if (result.refused === 429) {
        this.fail(messages.tooManyAttempts(result.retryAfter), answering);
      } else if (result.refused) {
        this.fail(answering ? kStepsRefused : messages.kLoginRefusals[result.refused], answering);
      } else {
        say(this.message, '');
        this.startOver('');
        await this.onSignedIn(result.user);
      }
    } catch (error) {
      this.password.value = '';
      this.fail(answering ? kStepsExpired : messages.hostRefusal(error), answering);
    } finally {
      this.submit.disabled = false;
    }
  }

  // A refusal: a login of several steps starts again from its first.
  fail(text, answering) {
    if (answering) this.startOver(text, 'error');
    else {
      say(this.message, text, 'error');
      this.password.focus();
    }
  }
}
