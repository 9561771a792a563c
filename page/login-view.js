// The sign-in form. A refused login says why in words; the password field is
// emptied after every attempt.

import * as api from './api.js';
import { byId, say } from './dom.js';
import * as messages from './messages.js';

export class LoginView {
  constructor(onSignedIn) {
    this.form = byId('login-form');
    this.user = byId('login-user');
    this.password = byId('login-password');
    this.message = byId('login-message');
    this.submit = byId('login-submit');
    this.onSignedIn = onSignedIn;
    this.form.addEventListener('submit', (event) => {
      event.preventDefault();
      this.signIn();
    });
  }

  // After a sign-in: the sign-in that follows an expiry names the same user,
  // also when this page resumed the session and nobody typed the name.
  remember(user) {
    this.user.value = user;
  }

  open(notice) {
    say(this.message, notice || '', notice ? 'info' : '');
    (this.user.value ? this.password : this.user).focus();
  }

  async signIn() {
    if (this.submit.disabled) return;
    this.submit.disabled = true;
    say(this.message, 'Signing in…', 'progress');
    try {
      const result = await api.login(this.user.value, this.password.value);
      this.password.value = '';
      if (result.refused === 429) {
        say(this.message, messages.tooManyAttempts(result.retryAfter), 'error');
      } else if (result.refused) {
        say(this.message, messages.kLoginRefusals[result.refused], 'error');
      } else {
        say(this.message, '');
        await this.onSignedIn(result.user);
        return;
      }
      this.password.focus();
    } catch (error) {
      this.password.value = '';
      say(this.message, messages.hostRefusal(error), 'error');
    } finally {
      this.submit.disabled = false;
    }
  }
}
