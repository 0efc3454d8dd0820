// Starts the language server `wyrmeld lsp` for robot sources.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const settings = vscode.workspace.getConfiguration('wyrmeld');
  const args = ['lsp'];
  const dictionary = settings.get('server.dictionary');
  if (dictionary) args.push('--dictionary', dictionary);
  const server = { command: settings.get('server.path') || 'wyrmeld', args };
  client = new LanguageClient('wyrmeld', 'Wyrmeld', { run: server, debug: server },
    { documentSelector: [{ scheme: 'file', language: 'wyrmeld' }] });
  context.subscriptions.push({ dispose: () => client && client.stop() });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
