// The save prompt: "Do you want to save changes to <name>?" with Cancel,
// Don't save and Save. Shown through a signal so any screen can await it.
import { signal } from '@preact/signals';

export type PromptAnswer = 'cancel' | 'discard' | 'save';

interface PromptRequest {
  text: string;
  heading: boolean;
  offerDiscard: boolean;
  answer: (a: PromptAnswer) => void;
}

const pending = signal<PromptRequest | null>(null);

export function askToSave(text: string, options: { heading?: boolean; offerDiscard?: boolean } = {}): Promise<PromptAnswer> {
  return new Promise((resolve) => {
    pending.value?.answer('cancel');
    pending.value = {
      text,
      heading: options.heading ?? true,
      offerDiscard: options.offerDiscard ?? true,
      answer: (a) => {
        pending.value = null;
        resolve(a);
      },
    };
  });
}

export function SavePrompt() {
  const request = pending.value;
  if (!request) return null;
  return (
    <div class="backdrop" onKeyDown={(e) => e.key === 'Escape' && request.answer('cancel')}>
      <div class="box prompt" aria-label={request.heading ? undefined : 'Pendra Office'}>
        {request.heading && <h2>Pendra Office</h2>}
        <p>{request.text}</p>
        <div class="buttons">
          <button type="button" onClick={() => request.answer('cancel')}>Cancel</button>
          {request.offerDiscard && (
            <button type="button" onClick={() => request.answer('discard')}>Don't save</button>
          )}
          <button type="button" class="primary" onClick={() => request.answer('save')}>Save</button>
        </div>
      </div>
    </div>
  );
}
