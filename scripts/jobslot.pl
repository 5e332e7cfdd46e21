#!/usr/bin/perl
# Runs a command in one slot of a pool (a folder of files 0..N-1 that
# scripts/build.sh and test-all.sh make), so that builds and test runs side
# by side keep to N cores: the compilers' and linkers' launcher, and the
# runner of fuzzers and Wine programs.
#   jobslot.pl [--pool DIR] [--urgent | --idle] COMMAND ARGS...
#   jobslot.pl --make DIR N          makes (or resizes) a pool of N slots
# DIR defaults to $VESK_JOB_SLOTS; with neither, COMMAND runs at once. The
# command finds its slot's number in $VESK_SLOT. --urgent (or
# $VESK_JOB_URGENT=1) goes before the waiters that are not; --idle takes a
# slot only when no one else waits for one.
# A slot is a lock on its file held by this process, which runs the command
# as its child and waits for it: the kernel frees the lock when this process
# ends, however it ends, and nothing the command leaves running (a test's
# server, Wine's own processes) holds it. The command dies with this process.
use strict;
use warnings;
use Fcntl qw(:flock);

if (@ARGV == 3 && $ARGV[0] eq '--make') {
  my (undef, $dir, $n) = @ARGV;
  die "jobslot: bad slot count $n\n" unless $n =~ /^\d+$/ && $n > 0;
  mkdir $dir unless -d $dir;
  opendir(my $dh, $dir) or die "jobslot: $dir: $!\n";
  unlink "$dir/$_" for grep { /^\d+$/ && $_ >= $n } readdir $dh;
  closedir $dh;
  for my $f ((0 .. $n - 1), 'urgent', 'waiting', 'gate', 'gate-urgent', 'gate-idle') {
    open(my $fh, '>>', "$dir/$f") or die "jobslot: $dir/$f: $!\n";
  }
  exit 0;
}

my $pool = $ENV{VESK_JOB_SLOTS};
my $urgent = ($ENV{VESK_JOB_URGENT} // '') eq '1';
my $idle = 0;
while (@ARGV && $ARGV[0] =~ /^--(pool|urgent|idle)$/) {
  my $opt = shift @ARGV;
  if ($opt eq '--pool') { $pool = shift @ARGV } elsif ($opt eq '--idle') { $idle = 1 } else { $urgent = 1 }
}
$idle = 0 if $urgent;
die "jobslot: no command\n" unless @ARGV;
delete $ENV{VESK_JOB_URGENT};
run() unless defined $pool && $pool ne '';

opendir(my $dh, $pool) or die "jobslot: no pool $pool: $!\n";
my @slots = sort { $a <=> $b } grep { /^\d+$/ } readdir $dh;
closedir $dh;
die "jobslot: pool $pool has no slots\n" unless @slots;
my @files;
for my $s (@slots) {
  open(my $fh, '<', "$pool/$s") or die "jobslot: $pool/$s: $!\n";
  push @files, [$s, $fh];
}
# Urgent waiters hold this shared while they wait; the others take a slot
# only when they could hold it alone.
open(my $queue, '<', "$pool/urgent") or die "jobslot: $pool/urgent: $!\n";
flock($queue, LOCK_SH) if $urgent;
# Ordinary waiters hold this shared while they wait: idle ones take a slot
# only when neither kind of waiter holds its lock.
open(my $waiting, '>>', "$pool/waiting") or die "jobslot: $pool/waiting: $!\n";
flock($waiting, LOCK_SH) unless $urgent || $idle;
# The waiters line up at a gate (a lock they sleep on): only the one through
# it looks for a free slot, instead of dozens of waiters each looking every
# few milliseconds beside the jobs.
my $gateName = $urgent ? 'gate-urgent' : $idle ? 'gate-idle' : 'gate';
open(my $gate, '>>', "$pool/$gateName") or die "jobslot: $pool/$gateName: $!\n";
flock($gate, LOCK_EX);

my $start = int(rand(@files));
while (1) {
  my $mayTake = $urgent || flock($queue, LOCK_EX | LOCK_NB);
  flock($queue, LOCK_UN) if $mayTake && !$urgent;
  if ($mayTake && $idle) {
    $mayTake = flock($waiting, LOCK_EX | LOCK_NB);
    flock($waiting, LOCK_UN) if $mayTake;
  }
  if ($mayTake) {
    for my $k (0 .. $#files) {
      my ($s, $fh) = @{$files[($start + $k) % @files]};
      next unless flock($fh, LOCK_EX | LOCK_NB);
      close $queue;
      close $waiting;
      close $gate;
      close $_->[1] for grep { $_->[1] != $fh } @files;
      $ENV{VESK_SLOT} = $s;
      hold();
    }
  }
  select(undef, undef, undef, 0.02 + rand(0.03));
}

sub run {
  exec { $ARGV[0] } @ARGV;
  die "jobslot: cannot run $ARGV[0]: $!\n";
}

# Runs the command as a child and ends as it ended.
sub hold {
  my $parent = $$;
  my $pid = fork() // die "jobslot: fork: $!\n";
  if (!$pid) {
    syscall(157, 1, 9);  # prctl(PR_SET_PDEATHSIG, SIGKILL), x86-64 Linux
    exit 1 if getppid() != $parent;
    run();
  }
  $SIG{$_} = sub { kill $_[0], $pid } for qw(INT TERM HUP QUIT);
  1 while waitpid($pid, 0) == -1 && $!{EINTR};
  my $status = $?;
  if (my $sig = $status & 127) {
    $SIG{$_} = 'DEFAULT' for qw(INT TERM HUP QUIT);
    kill $sig, $$;
    exit 128 + $sig;
  }
  exit $status >> 8;
}
